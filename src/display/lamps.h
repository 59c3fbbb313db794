#pragma once

#include <cstdint>

#include "display/raster.h"

namespace sorvenna {

inline constexpr Rgb kRedLamp{255, 0, 0}, kGreenLamp{0, 255, 0};
inline constexpr int kLampCount = 4;

// The four valve lamps for a mask, top to bottom valve 1 to 4: red for a set
// bit, green for a clear one, outlined with the default pen. Bits 4 to 7
// light nothing.
void DrawLamps(Raster& raster, std::uint8_t mask);

// The box of lamp v (0..3), 10 by 10 pixels.
PixelRect LampBox(int lamp);
// The box around all four lamps, all that drawing them touches.
PixelRect LampsArea();

}  // namespace sorvenna
