#pragma once

#include <QRegion>
#include <QResizeEvent>
#include <QWidget>

namespace sorvenna {

// A control that draws nothing but its one-pixel outline, transparent inside
// and to the mouse: the outline is all of it. What the program draws inside
// (the lamps within their frames) is then repainted without painting the
// control again, and the window keeps only the outline's pixels as painted
// over. The mask follows each new size.
template <class Control>
class OutlineOnly : public Control {
 protected:
  explicit OutlineOnly(QWidget* parent) : Control(parent) {
    this->setAutoFillBackground(false);
    this->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void resizeEvent(QResizeEvent* event) override {
    Control::resizeEvent(event);
    const QRect all = this->rect();
    this->setMask(QRegion(all).subtracted(all.adjusted(1, 1, -1, -1)));
  }
};

}  // namespace sorvenna
