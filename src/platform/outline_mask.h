#pragma once

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include "platform/device_outline.h"

namespace sorvenna {

// A control that draws nothing but its one-pixel outline, transparent inside
// and to the mouse: the outline is all of it. Where the screen's scale is
// whole, the control is masked to its outline, so that what the program
// draws inside (the lamps within their frames) is repainted without painting
// the control again, and the window keeps only the outline's pixels as
// painted over. At a fractional scale no mask in whole pixels meets the
// outline's device pixels, so there is none: the control paints its outline
// over whatever is repainted beneath it.
template <class Control>
class OutlineOnly : public Control {
 protected:
  explicit OutlineOnly(QWidget* parent) : Control(parent) {
    this->setAutoFillBackground(false);
    this->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  virtual QColor OutlineColour() const = 0;

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    PaintDeviceOutline(painter, this->size(), OutlineColour());
  }
  void resizeEvent(QResizeEvent* event) override {
    Control::resizeEvent(event);
    FitMask();
  }
  // A window moved to a screen of another scale.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ScreenChangeInternal) FitMask();
    return Control::event(event);
  }

 private:
  void FitMask() {
    if (IsWholeScale(this->devicePixelRatioF())) {
      this->setMask(OutlineRegion(this->size()));
    } else {
      this->clearMask();
    }
  }
};

}  // namespace sorvenna
