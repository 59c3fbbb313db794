#include "platform/black_frame.h"

#include <QPalette>

#include "platform/outline_mask.h"

namespace sorvenna {

BlackFrame::BlackFrame(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  setPalette(black);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BlackFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  MaskToOutline(*this);
}

}  // namespace sorvenna
