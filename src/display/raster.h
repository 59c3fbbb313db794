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

// The image of the main window's client area. Drawing goes through a
// DeviceContext; the screen is told which pixels changed. Its pixels are its
// own, or the screen's picture itself (memory it borrows: then nothing needs
// copying to the screen).
class Raster {
 public:
  Raster(int width, int height, Rgb fill);
  // A copy has pixels of its own, whatever the original draws into, and no
  // session listener.
  Raster(const Raster& other);
  Raster& operator=(const Raster& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }  // pixels from one row to the next
  std::uint32_t* Pixels() { return pixels_; }
  const std::uint32_t* Pixels() const { return pixels_; }
  std::uint32_t PixelAt(int x, int y) const { return pixels_[Index(x, y)]; }
  void SetPixel(int x, int y, std::uint32_t pixel) { pixels_[Index(x, y)] = pixel; }
  void Fill(const PixelRect& area, Rgb colour);
  // Makes the raster at least this large, keeping what is drawn at its place
  // and filling the new pixels; it never shrinks. True when it grew (the
  // pixels then live elsewhere). Borrowed pixels are left for pixels of its
  // own of the size asked for, all filled.
  bool GrowTo(int width, int height, Rgb fill);
  // Draws from now on into memory it does not own, rows `stride` pixels
  // apart, and gives up its own pixels. What is there stays as it is. False
  // when that is where it draws already.
  bool DrawInto(std::uint32_t* pixels, int width, int height, int stride);
  bool Borrowed() const { return own_.data() != pixels_ && pixels_ != nullptr; }

  // Called with the bounds of what a drawing session changed, once per session.
  void SetDamageListener(std::function<void(const PixelRect&)> listener) { listener_ = std::move(listener); }
  void ReportDamage(const PixelRect& area) const;
  // Called as a drawing session begins, before it reads or writes a pixel,
  // with the area it keeps to: borrowed memory that others paint into is
  // made the raster's own picture again there.
  void SetSessionListener(std::function<void(const PixelRect&)> listener) { sessionListener_ = std::move(listener); }
  void BeginSession(const PixelRect& area) const;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x);
  }
  void TakeOwn(int width, int height, PixelMemory pixels);

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  PixelMemory own_;
  std::uint32_t* pixels_ = nullptr;
  std::function<void(const PixelRect&)> listener_;
  std::function<void(const PixelRect&)> sessionListener_;
};

}  // namespace sorvenna
