/*
 * Builds the frame by handing its parent to the OutlineOnly base.
 */
#include "platform/black_frame.h"

namespace sorvenna {

BlackFrame::BlackFrame(QWidget* parent) : OutlineOnly(parent) {}

}  // namespace sorvenna
