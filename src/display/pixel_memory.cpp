#include "display/pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace sorvenna {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// MADV_COLLAPSE, which the C library's headers may not name yet: gathers the
// pages now, for shared memory too whatever the system's setting for it.
constexpr int kCollapseAdvice = 25;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// Maps `bytes` (whole pages) starting on a huge-page boundary: a mapping one
// huge page longer, with the unaligned head and the tail given back.
void* MapAligned(std::size_t bytes) {
  // The spare 2 MiB leaves room for an aligned start: a mapping at 3 MiB is used from 4 MiB, with
  // 1 MiB cut off at each end.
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

struct Mapping {
  std::uintptr_t start = 0, end = 0;
  std::uint64_t offset = 0;  // in the file mapped
  unsigned long device = 0, inode = 0;
  bool shared = false;

  // The next region of the same mapping: advice on part of a mapping (the
  // raster's own, for huge pages) splits it into regions.
  bool ContinuedBy(const Mapping& next) const {
    return next.start == end && next.device == device && next.inode == inode && next.shared == shared &&
           next.offset == offset + (end - start);
  }
};

std::optional<Mapping> ParseMapping(const char* line) {
  unsigned long start = 0, end = 0, inode = 0;
  unsigned long long offset = 0;
  unsigned int major = 0, minor = 0;
  char perms[5] = {};
  // start-end perms offset major:minor inode [path]; 's' as the fourth flag
  // of perms is a shared mapping, 'p' a private one.
  if (std::sscanf(line, "%lx-%lx %4s %llx %x:%x %lu", &start, &end, perms, &offset, &major, &minor, &inode) != 7) {
    return std::nullopt;
  }
  return Mapping{start, end, offset, (static_cast<unsigned long>(major) << 20) | minor, inode, perms[3] == 's'};
}

// The mapping holding `address`, its regions taken together.
std::optional<Mapping> MappingHolding(const void* address) {
  std::FILE* const maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return std::nullopt;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::optional<Mapping> run;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    const std::optional<Mapping> region = ParseMapping(line);
    if (!region) continue;
    if (run && run->ContinuedBy(*region)) {
      run->end = region->end;
      continue;
    }
    if (run && at >= run->start && at < run->end) break;
    run = region;
  }
  std::fclose(maps);
  if (run && at >= run->start && at < run->end) return run;
  return std::nullopt;
}

// An address range of `length` free bytes whose start lies `phase` past a
// huge-page boundary, held by an inaccessible mapping until it is used.
std::optional<std::uintptr_t> ReserveAtPhase(std::size_t length, std::uintptr_t phase) {
  const std::size_t reserved = length + kHugePageBytes;
  void* const mapped = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return std::nullopt;
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = base + (phase + kHugePageBytes - base % kHugePageBytes) % kHugePageBytes;
  if (start != base) munmap(mapped, start - base);
  const std::uintptr_t tail = start + length;
  if (tail != base + reserved) munmap(reinterpret_cast<void*>(tail), base + reserved - tail);
  return start;
}

bool GatherIntoHugePages(std::uintptr_t begin, std::uintptr_t end) {
  const std::uintptr_t first = RoundUp(begin, kHugePageBytes);
  const std::uintptr_t last = end / kHugePageBytes * kHugePageBytes;
  return first < last && madvise(reinterpret_cast<void*>(first), last - first, kCollapseAdvice) == 0;
}

std::future<bool> Answered(bool value) {
  std::promise<bool> answer;
  answer.set_value(value);
  return answer.get_future();
}

}  // namespace

bool InSharedMapping(const void* address) {
  const std::optional<Mapping> mapping = MappingHolding(address);
  return mapping && mapping->shared;
}

// The second mapping itself, given back when the view and any gathering of
// it are done with it.
struct HugePageView::Mapped {
  std::uintptr_t start;
  std::size_t length;
  Mapped(std::uintptr_t at, std::size_t bytes) : start(at), length(bytes) {}
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped() { munmap(reinterpret_cast<void*>(start), length); }
};

HugePageView HugePageView::Of(const void* inside, std::size_t bytes) {
  const std::optional<Mapping> mapping = MappingHolding(inside);
  if (!mapping || !mapping->shared || reinterpret_cast<std::uintptr_t>(inside) + bytes > mapping->end) return {};
  const std::size_t length = mapping->end - mapping->start;
  // A page can be huge only where the address and the file offset agree on
  // 2 MiB boundaries.
  const std::optional<std::uintptr_t> view = ReserveAtPhase(length, mapping->offset % kHugePageBytes);
  if (!view) return {};
  // An old size of 0 maps the same pages of a shared mapping once more.
  void* const again = mremap(reinterpret_cast<void*>(mapping->start), 0, length, MREMAP_MAYMOVE | MREMAP_FIXED,
                             reinterpret_cast<void*>(*view));
  if (again == MAP_FAILED) {
    munmap(reinterpret_cast<void*>(*view), length);
    return {};
  }
  return HugePageView(mapping->start, std::make_shared<const Mapped>(*view, length));
}

// Gathering a picture of some 30 MiB takes tens of milliseconds, which a
// window that is being resized has no time for; its pixels can be drawn
// meanwhile.
std::future<bool> HugePageView::GatherAside() const {
  if (mapped_ == nullptr) return Answered(false);
  std::promise<bool> gathered;
  std::future<bool> result = gathered.get_future();
  try {
    std::thread([mapped = mapped_, gathered = std::move(gathered)]() mutable {
      const bool huge = GatherIntoHugePages(mapped->start, mapped->start + mapped->length);
      // A view let go meanwhile is given back before the answer, so that
      // nothing of it is left once the answer is there.
      mapped.reset();
      gathered.set_value(huge);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the view stays in small pages, as the store was.
    return Answered(false);
  }
  return result;
}

std::uint32_t* HugePageView::Through(std::uint32_t* original) const {
  return reinterpret_cast<std::uint32_t*>(mapped_->start + (reinterpret_cast<std::uintptr_t>(original) - original_));
}

void OfferHugePages(std::uint32_t* pixels, std::size_t count) {
  const auto begin = reinterpret_cast<std::uintptr_t>(pixels);
  const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
  const std::uintptr_t first = RoundUp(begin, kHugePageBytes);
  const std::uintptr_t last = end / kHugePageBytes * kHugePageBytes;
  // Rounding inward keeps neighbouring memory out: 3 to 9 MiB becomes 4 to 8. A short range can
  // leave first beyond last, where the subtraction would wrap.
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

PixelMemory::PixelMemory(std::size_t count, std::uint32_t fill) : count_(count) {
  if (count == 0) return;
  mappedBytes_ = RoundUp(count * sizeof(std::uint32_t), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  pixels_ = static_cast<std::uint32_t*>(MapAligned(mappedBytes_));
  // The first write to the pages comes after the huge-page hint, so the kernel can already follow
  // it.
  std::fill(pixels_, pixels_ + count_, fill);
}

PixelMemory::PixelMemory(const PixelMemory& other) : PixelMemory(other.count_, 0) {
  std::copy(other.pixels_, other.pixels_ + other.count_, pixels_);
}

PixelMemory& PixelMemory::operator=(const PixelMemory& other) {
  // The copy is complete before the old pixels go, so a failed mapping leaves this buffer
  // unchanged.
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
