#pragma once

#include <cstdint>
#include <vector>

#include "display/raster.h"

namespace sorvenna {

// The raster shown on a screen whose scale is a fraction (1.25, 1.5, 1.75,
// ...), one pixel per device pixel. Pixel x of the raster covers the device
// columns from round(origin + x * scale) to round(origin + (x + 1) * scale),
// one or two of them at 1.5, as Qt rounds a rectangle's edges. Scaled by
// nearest neighbour, a one-pixel line would then be one device pixel wide in
// some columns and two in others, and the cursor would change its width as it
// moves. So a pixel that differs from both its neighbours along a row (a
// line across it) keeps floor(scale) device columns, the width Qt gives a
// one-pixel line, and the column left over shows what lies beside the line;
// then the same along each column. Areas wider than a pixel keep their
// proportions; at a whole scale every pixel is a square of device pixels.
struct DevicePixels {
  PixelRect device;                   // in device pixels, right and bottom exclusive
  std::vector<std::uint32_t> pixels;  // its rows, one after the other
};

// The device pixels that show `area` (inside the raster) of `raster`, whose
// pixel (0, 0) has its corner at (originX, originY) in device pixels.
DevicePixels ToDevicePixels(const Raster& raster, const PixelRect& area, double scale, double originX, double originY);

}  // namespace sorvenna
