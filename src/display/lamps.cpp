#include "display/lamps.h"

#include "display/device_context.h"

namespace sorvenna {

PixelRect LampBox(int lamp) { return {77, 92 + 26 * lamp, 87, 102 + 26 * lamp}; }

void DrawLamps(Raster& raster, std::uint8_t mask) {
  DeviceContext dc(raster);
  for (int lamp = 0; lamp < kLampCount; ++lamp) {
    dc.SelectBrush(((mask >> lamp) & 1) != 0 ? kRedLamp : kGreenLamp);
    const PixelRect box = LampBox(lamp);
    dc.Ellipse(box.left, box.top, box.right, box.bottom);
  }
}

}  // namespace sorvenna
