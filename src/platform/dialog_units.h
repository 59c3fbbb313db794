#pragma once

#include <QRect>

class QFont;

namespace sorvenna {

// Dialog units of a font: a quarter of its average character width across
// (the average over the letters), an eighth of its height down.
struct DialogUnits {
  int baseX = 8;
  int baseY = 16;

  static DialogUnits OfFont(const QFont& font);
  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
  QRect ToPixels(int x, int y, int w, int h) const;
};

}  // namespace sorvenna
