#include "platform/dialog_units.h"

#include <QFont>
#include <QFontMetrics>

namespace sorvenna {

namespace {

// Rounded to nearest, halves away from zero, as the old MulDiv did.
int Scale(int units, int base, int divisor) {
  const int product = units * base;
  const int half = divisor / 2;
  return product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
}

}  // namespace

// The average width of the 52 letters, rounded up: the font's own average
// (often the width of an 'x') runs narrower than text, and the templates'
// fixed texts must fit their boxes.
DialogUnits DialogUnits::OfFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters + 51) / 52, metrics.height()};
}

int DialogUnits::ToPixelsX(int units) const { return Scale(units, baseX, 4); }
int DialogUnits::ToPixelsY(int units) const { return Scale(units, baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int w, int h) const {
  return {ToPixelsX(x), ToPixelsY(y), ToPixelsX(w), ToPixelsY(h)};
}

}  // namespace sorvenna
