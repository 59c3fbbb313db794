#include "display/pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

namespace sorvenna {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// Maps `bytes` (whole pages) starting on a huge-page boundary: a mapping one
// huge page longer, with the unaligned head and the tail given back.
void* MapAligned(std::size_t bytes) {
  const std::size_t reserved = bytes + kHugePageBytes;
  void* const mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = RoundUp(base, kHugePageBytes);
  const std::size_t head = aligned - base;
  const std::size_t tail = reserved - head - bytes;
  if (head != 0) munmap(mapped, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  // Only a hint: without it the memory is the same, in small pages.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

bool InSharedMapping(const void* address) {
  std::FILE* const maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool shared = false;
  // Each line: start-end perms offset device inode [path]; 's' as the
  // fourth flag of perms is a shared mapping, 'p' a private one.
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) == 3 && at >= start && at < end) {
      shared = perms[3] == 's';
      break;
    }
  }
  std::fclose(maps);
  return shared;
}

void OfferHugePages(std::uint32_t* pixels, std::size_t count) {
  const auto begin = reinterpret_cast<std::uintptr_t>(pixels);
  const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
  const std::uintptr_t first = RoundUp(begin, kHugePageBytes);
  const std::uintptr_t last = end / kHugePageBytes * kHugePageBytes;
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

PixelMemory::PixelMemory(std::size_t count, std::uint32_t fill) : count_(count) {
  if (count == 0) return;
  mappedBytes_ = RoundUp(count * sizeof(std::uint32_t), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  pixels_ = static_cast<std::uint32_t*>(MapAligned(mappedBytes_));
  std::fill(pixels_, pixels_ + count_, fill);
}

PixelMemory::PixelMemory(const PixelMemory& other) : PixelMemory(other.count_, 0) {
  std::copy(other.pixels_, other.pixels_ + other.count_, pixels_);
}

PixelMemory& PixelMemory::operator=(const PixelMemory& other) {
  if (this != &other) *this = PixelMemory(other);
  return *this;
}

PixelMemory::PixelMemory(PixelMemory&& other) noexcept
    : pixels_(std::exchange(other.pixels_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)) {}

PixelMemory& PixelMemory::operator=(PixelMemory&& other) noexcept {
  if (this != &other) {
    Release();
    pixels_ = std::exchange(other.pixels_, nullptr);
    count_ = std::exchange(other.count_, 0);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
  }
  return *this;
}

PixelMemory::~PixelMemory() { Release(); }

void PixelMemory::Release() noexcept {
  if (pixels_ != nullptr) munmap(pixels_, mappedBytes_);
  pixels_ = nullptr;
  count_ = 0;
  mappedBytes_ = 0;
}

}  // namespace sorvenna
