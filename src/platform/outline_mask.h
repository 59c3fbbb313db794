#pragma once

#include <QRegion>
#include <QWidget>

namespace sorvenna {

// For a control that draws nothing but its one-pixel outline: the outline
// becomes all of it. What the program draws inside (the lamps within their
// frames) is then repainted without painting the control again, and the
// window keeps only the outline's pixels as painted over. Called as the
// control takes each new size.
inline void MaskToOutline(QWidget& control) {
  const QRect all = control.rect();
  control.setMask(QRegion(all).subtracted(all.adjusted(1, 1, -1, -1)));
}

}  // namespace sorvenna
