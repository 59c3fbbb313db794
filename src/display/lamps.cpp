#include "display/lamps.h"

#include "display/device_context.h"

namespace sorvenna {

PixelRect LampBox(int lamp) { return {77, 92 + 26 * lamp, 87, 102 + 26 * lamp}; }

PixelRect LampsArea() {
  const PixelRect first = LampBox(0), last = LampBox(kLampCount - 1);
  return {first.left, first.top, last.right, last.bottom};
}

void DrawLamps(Raster& raster, std::uint8_t mask) {
  // A session kept to the lamps: the window then restores and repaints only
  // what lies around them, not every control it shows.
  DeviceContext dc(raster, LampsArea());
  for (int lamp = 0; lamp < kLampCount; ++lamp) {
    dc.SelectBrush(((mask >> lamp) & 1) != 0 ? kRedLamp : kGreenLamp);
    const PixelRect box = LampBox(lamp);
    dc.Ellipse(box.left, box.top, box.right, box.bottom);
  }
}

}  // namespace sorvenna
