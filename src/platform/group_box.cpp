/*
 * Gives OutlineOnly its outline colour, read from the palette at each paint.
 */
#include "platform/group_box.h"

namespace sorvenna {

GroupBox::GroupBox(QWidget* parent) : OutlineOnly(parent) {}

QColor GroupBox::OutlineColour() const { return palette().color(QPalette::Dark); }

}  // namespace sorvenna
