/*
 * Paints a plain frame along the widget's edge.
 */
#include "platform/group_box.h"

#include <QPainter>

namespace sorvenna {

GroupBox::GroupBox(QWidget* parent) : OutlineOnly(parent) {}

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.setBrush(Qt::NoBrush);
  // The pen adds a pixel: width 100 draws columns 0 to 99.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace sorvenna
