#include "display/device_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sorvenna {

namespace {

// One axis: where each pixel's device pixels begin, and how many of them a
// line across the pixel keeps.
class DeviceAxis {
 public:
  DeviceAxis(double scale, double origin)
      : scale_(scale), origin_(origin), lineWidth_(std::max(1, static_cast<int>(std::floor(scale + 1e-6)))) {}

  int Edge(int pixel) const { return static_cast<int>(std::floor(origin_ + pixel * scale_ + 0.5)); }
  int LineWidth() const { return lineWidth_; }

 private:
  double scale_;
  double origin_;
  int lineWidth_;
};

// Scales one line of pixels (`at(i)` for i in [0, count), the ones beyond it
// taken as their neighbour) onto device pixels [first, end) of `axis`, where
// pixel `offset + i` of the raster lies; `put(d, pixel)` writes device pixel d.
template <class At, class Put>
void ScaleLine(const DeviceAxis& axis, int offset, int count, int first, int end, const At& at, const Put& put) {
  const auto pixel = [&](int i) { return at(std::clamp(i, 0, count - 1)); };
  const auto thin = [&](int i) { return i >= 0 && i < count && pixel(i) != pixel(i - 1) && pixel(i) != pixel(i + 1); };
  for (int i = 0; i < count; ++i) {
    const int start = axis.Edge(offset + i);
    const int from = std::max(start, first), to = std::min(axis.Edge(offset + i + 1), end);
    if (from >= to) continue;
    const std::uint32_t own = pixel(i);
    if (!thin(i)) {
      for (int d = from; d < to; ++d) put(d, own);
      continue;
    }
    // Beside a line: its next neighbour, or the one before it, whichever is
    // no line itself; between two lines a pixel is the gap, and widens.
    const std::uint32_t beside = !thin(i + 1) ? pixel(i + 1) : !thin(i - 1) ? pixel(i - 1) : own;
    for (int d = from; d < to; ++d) put(d, d - start < axis.LineWidth() ? own : beside);
  }
}

}  // namespace

DevicePixels ToDevicePixels(const Raster& raster, const PixelRect& area, double scale, double originX, double originY) {
  const DeviceAxis across(scale, originX), down(scale, originY);
  DevicePixels out;
  out.device = {across.Edge(area.left), down.Edge(area.top), across.Edge(area.right), down.Edge(area.bottom)};
  const int width = out.device.right - out.device.left, height = out.device.bottom - out.device.top;
  if (width <= 0 || height <= 0) return out;

  // Along the rows first, with two rows of the raster above and below the
  // area, which decide whether a row at its edge is a line.
  const int top = std::max(area.top - 2, 0), bottom = std::min(area.bottom + 2, raster.Height());
  const int left = std::max(area.left - 2, 0), right = std::min(area.right + 2, raster.Width());
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(bottom - top) * static_cast<std::size_t>(width));
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* const row = rows.data() + static_cast<std::ptrdiff_t>(y - top) * width;
    ScaleLine(
        across, left, right - left, out.device.left, out.device.right,
        [&](int i) { return raster.PixelAt(left + i, y); },
        [&](int d, std::uint32_t pixel) { row[d - out.device.left] = pixel; });
  }
  // Then along each device column.
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto at = [width](int row, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
  };
  for (int x = 0; x < width; ++x) {
    ScaleLine(
        down, top, bottom - top, out.device.top, out.device.bottom, [&](int i) { return rows[at(i, x)]; },
        [&](int d, std::uint32_t pixel) { out.pixels[at(d - out.device.top, x)] = pixel; });
  }
  return out;
}

}  // namespace sorvenna
