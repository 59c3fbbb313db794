/*
 * Holds a picture as rows of 32-bit pixels reached through pixels_ and stride_, in memory that is
 * the raster's own or borrowed. Construction, copying and growing fill a new PixelMemory and
 * install it with TakeOwn, while DrawInto drops the own buffer and points at outside memory.
 * Listeners are called only when set.
 */
#include "display/raster.h"

#include <algorithm>

namespace sorvenna {

namespace {

// Widening before the product avoids int overflow. With a row number as height it gives that row's
// offset in a packed buffer.
std::size_t Area(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

}  // namespace

Raster::Raster(int width, int height, Rgb fill) {
  const int w = std::max(width, 0);
  const int h = std::max(height, 0);
  TakeOwn(w, h, PixelMemory(Area(w, h), fill.Pixel()));
}

Raster::Raster(const Raster& other) : listener_(other.listener_) {
  PixelMemory copy(Area(other.width_, other.height_), 0);
  for (int y = 0; y < other.height_; ++y) {
    // The source may have padding between rows, the copy has none: with width 100 and stride 128,
    // row 2 is read at 256 and written at 200.
    const std::uint32_t* const row = other.pixels_ + other.Index(0, y);
    std::copy(row, row + other.width_, copy.data() + Area(other.width_, y));
  }
  TakeOwn(other.width_, other.height_, std::move(copy));
}

Raster& Raster::operator=(const Raster& other) {
  if (this != &other) {
    Raster copy(other);
    TakeOwn(copy.width_, copy.height_, std::move(copy.own_));
    listener_ = other.listener_;
  }
  return *this;
}

void Raster::TakeOwn(int width, int height, PixelMemory pixels) {
  own_ = std::move(pixels);
  // Read after the move, which unmapped any former buffer.
  pixels_ = own_.data();
  width_ = width;
  height_ = height;
  stride_ = width;
}

void Raster::Fill(const PixelRect& area, Rgb colour) {
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = std::min(area.right, width_);
  const int bottom = std::min(area.bottom, height_);
  // Clipping can reverse the range: left 50 in a raster 40 wide gives right 40, and std::fill
  // would run off the end.
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* const row = pixels_ + Index(0, y);
    std::fill(row + left, row + right, colour.Pixel());
  }
}

bool Raster::GrowTo(int width, int height, Rgb fill) {
  if (Borrowed()) {
    const int w = std::max(width, 0);
    const int h = std::max(height, 0);
    TakeOwn(w, h, PixelMemory(Area(w, h), fill.Pixel()));
    return true;
  }
  const int grownWidth = std::max(width, width_);
  const int grownHeight = std::max(height, height_);
  if (grownWidth == width_ && grownHeight == height_) return false;
  PixelMemory grown(Area(grownWidth, grownHeight), fill.Pixel());
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* const row = pixels_ + Index(0, y);
    std::copy(row, row + width_, grown.data() + Area(grownWidth, y));
  }
  TakeOwn(grownWidth, grownHeight, std::move(grown));
  return true;
}

// The huge-page range stops at the last row's width, not its stride: width 100, height 3 and
// stride 128 cover 2 * 128 + 100 = 356 pixels.
bool Raster::DrawInto(std::uint32_t* pixels, int width, int height, int stride) {
  if (pixels == pixels_ && width == width_ && height == height_ && stride == stride_) return false;
  own_ = PixelMemory();
  // The column of a cursor costs half as much on huge pages as on small ones.
  if (height > 0) OfferHugePages(pixels, Area(stride, height - 1) + static_cast<std::size_t>(width));
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

void Raster::ReportDamage(const PixelRect& area) const {
  if (listener_) listener_(area);
}

void Raster::BeginSession(const PixelRect& area) const {
  if (sessionListener_) sessionListener_(area);
}

}  // namespace sorvenna
