/*
 * Gives the frame a plain one-pixel box line and makes it black through its own palette.
 */
#include "platform/black_frame.h"

#include <QPalette>

namespace sorvenna {

BlackFrame::BlackFrame(QWidget* parent) : OutlineOnly(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  setPalette(black);
}

}  // namespace sorvenna
