#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvenna {

// Offers the whole 2 MiB pages within [pixels, pixels + count) for huge
// pages: memory drawn into that the raster does not own, such as the
// screen's picture. Pages already in use stay small ones until the kernel
// gathers them; it changes no pixel.
void OfferHugePages(std::uint32_t* pixels, std::size_t count);

// Whether `address` lies in memory mapped shared with other processes, as a
// window's picture is that an X server reads from (MIT-SHM); false where the
// maps cannot be read.
bool InSharedMapping(const void* address);

// The raster's pixels, on 2 MiB boundaries and offered to the kernel for huge
// pages. A cursor column runs down some two thousand rows of a tall screen,
// each row in a 4 KiB page of its own; with huge pages the column touches a
// handful of pages and inverting it costs half as much. Without huge pages
// (kernel setting, no free ones) it is ordinary memory.
class PixelMemory {
 public:
  PixelMemory() = default;
  PixelMemory(std::size_t count, std::uint32_t fill);
  PixelMemory(const PixelMemory& other);
  PixelMemory& operator=(const PixelMemory& other);
  PixelMemory(PixelMemory&& other) noexcept;
  PixelMemory& operator=(PixelMemory&& other) noexcept;
  ~PixelMemory();

  std::size_t size() const { return count_; }
  std::uint32_t* data() { return pixels_; }
  const std::uint32_t* data() const { return pixels_; }
  std::uint32_t& operator[](std::size_t i) { return pixels_[i]; }
  std::uint32_t operator[](std::size_t i) const { return pixels_[i]; }

 private:
  void Release() noexcept;

  std::uint32_t* pixels_ = nullptr;
  std::size_t count_ = 0;
  std::size_t mappedBytes_ = 0;
};

}  // namespace sorvenna
