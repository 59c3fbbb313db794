#include "display/lamps.h"

#include <algorithm>
#include <array>
#include <span>

#include "display/device_context.h"

namespace sorvenna {

namespace {

constexpr int kLampSize = 10;
// A colour a lamp never draws with (its pen is black, its brush red or green).
constexpr Rgb kUnlit{1, 2, 3};

// One row of a lamp drawn on its own: the stretch of pixels it covers (the
// corners of its box lie outside the circle) and their values.
struct LampRow {
  int first = kLampSize, end = kLampSize;
  std::array<std::uint32_t, kLampSize> pixels{};
};
using LampPicture = std::array<LampRow, kLampSize>;

// A lamp of this colour as the ellipse call draws it, taken from a raster of
// its own.
LampPicture DrawnLamp(Rgb brush) {
  Raster scratch(kLampSize, kLampSize, kUnlit);
  {
    DeviceContext dc(scratch);
    dc.SelectBrush(brush);
    dc.Ellipse(0, 0, kLampSize, kLampSize);
  }
  LampPicture picture;
  for (int y = 0; y < kLampSize; ++y) {
    LampRow& row = picture.at(static_cast<std::size_t>(y));
    for (int x = 0; x < kLampSize; ++x) {
      const std::uint32_t pixel = scratch.PixelAt(x, y);
      row.pixels.at(static_cast<std::size_t>(x)) = pixel;
      if (pixel == kUnlit.Pixel()) continue;
      row.first = std::min(row.first, x);
      row.end = x + 1;
    }
  }
  return picture;
}

}  // namespace

PixelRect LampBox(int lamp) { return {77, 92 + 26 * lamp, 87, 102 + 26 * lamp}; }

PixelRect LampsArea() {
  const PixelRect first = LampBox(0), last = LampBox(kLampCount - 1);
  return {first.left, first.top, last.right, last.bottom};
}

// The lamps are drawn at every valve switch, and most of them show their
// colour already: copied in row by row from a lamp drawn once, a row found as
// it was costs one comparison, where working out the ellipse again cost the
// most of a switch.
void DrawLamps(Raster& raster, std::uint8_t mask) {
  static const LampPicture red = DrawnLamp(kRedLamp), green = DrawnLamp(kGreenLamp);
  // A session kept to the lamps: the window then restores and repaints only
  // what lies around them, not every control it shows.
  DeviceContext dc(raster, LampsArea());
  for (int lamp = 0; lamp < kLampCount; ++lamp) {
    const LampPicture& picture = ((mask >> lamp) & 1) != 0 ? red : green;
    const PixelRect box = LampBox(lamp);
    int y = box.top;
    for (const LampRow& row : picture) {
      const std::span<const std::uint32_t> covered(row.pixels.data() + row.first, row.pixels.data() + row.end);
      dc.SetPixelRow(box.left + row.first, y++, covered);
    }
  }
}

}  // namespace sorvenna
