#include "display/raster.h"

#include <algorithm>

namespace sorvenna {

Raster::Raster(int width, int height, Rgb fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill.Pixel()) {}

void Raster::Fill(const PixelRect& area, Rgb colour) {
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = std::min(area.right, width_);
  const int bottom = std::min(area.bottom, height_);
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* const row = pixels_.data() + Index(0, y);
    std::fill(row + left, row + right, colour.Pixel());
  }
}

bool Raster::GrowTo(int width, int height, Rgb fill) {
  const int grownWidth = std::max(width, width_);
  const int grownHeight = std::max(height, height_);
  if (grownWidth == width_ && grownHeight == height_) return false;
  PixelMemory grown(static_cast<std::size_t>(grownWidth) * static_cast<std::size_t>(grownHeight), fill.Pixel());
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* const row = pixels_.data() + Index(0, y);
    std::copy(row, row + width_, grown.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grownWidth));
  }
  pixels_ = std::move(grown);
  width_ = grownWidth;
  height_ = grownHeight;
  return true;
}

void Raster::ReportDamage(const PixelRect& area) const {
  if (listener_) listener_(area);
}

}  // namespace sorvenna
