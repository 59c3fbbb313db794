#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "display/pixel_memory.h"

namespace sorvenna {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  // The pixel as the raster stores it (0xFFRRGGBB, what Qt calls RGB32).
  constexpr std::uint32_t Pixel() const { return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// Right and bottom edges are exclusive, as the old drawing calls had them.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr PixelRect Intersected(const PixelRect& other) const {
    return {left > other.left ? left : other.left, top > other.top ? top : other.top,
            right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom};
  }
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The retained image of the main window's client area. Drawing goes through
// a DeviceContext; the screen is told which pixels changed.
class Raster {
 public:
  Raster(int width, int height, Rgb fill);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Pixels() { return pixels_.data(); }
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  std::uint32_t PixelAt(int x, int y) const { return pixels_[Index(x, y)]; }
  void SetPixel(int x, int y, std::uint32_t pixel) { pixels_[Index(x, y)] = pixel; }
  void Fill(const PixelRect& area, Rgb colour);
  // Makes the raster at least this large, keeping what is drawn at its place
  // and filling the new pixels; it never shrinks. True when it grew (the
  // pixels then live elsewhere).
  bool GrowTo(int width, int height, Rgb fill);

  // Called with the bounds of what a drawing session changed, once per session.
  void SetDamageListener(std::function<void(const PixelRect&)> listener) { listener_ = std::move(listener); }
  void ReportDamage(const PixelRect& area) const;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_;
  int height_;
  PixelMemory pixels_;
  std::function<void(const PixelRect&)> listener_;
};

}  // namespace sorvenna
