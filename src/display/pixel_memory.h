#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <utility>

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

// A second view of shared memory that another part of the program mapped
// (a window's backing store on X11, which the X server shares), placed where
// the kernel can map it in huge pages, and gathered into them. The pixels are
// the same ones seen through either address. Qt maps the server's memory
// wherever the kernel puts it, and off a 2 MiB boundary no page of it can be
// huge; a cursor column then looks up some two thousand small pages.
class HugePageView {
 public:
  // The view of the shared mapping holding [inside, inside + bytes); empty
  // where the memory is not shared.
  static HugePageView Of(const void* inside, std::size_t bytes);

  HugePageView() = default;

  bool IsEmpty() const { return mapped_ == nullptr; }
  // `original` as seen through the view; `original` must lie in the mapping.
  std::uint32_t* Through(std::uint32_t* original) const;
  // Gathers the view's pages into huge pages on a thread of its own; false
  // where the kernel does not (an older kernel, no free huge pages, or none
  // of a huge page's pages in use yet). The pixels stay as they were, and
  // the view can be used, or let go, meanwhile.
  std::future<bool> GatherAside() const;

 private:
  struct Mapped;
  HugePageView(std::uintptr_t original, std::shared_ptr<const Mapped> mapped)
      : original_(original), mapped_(std::move(mapped)) {}

  std::uintptr_t original_ = 0;
  std::shared_ptr<const Mapped> mapped_;
};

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
