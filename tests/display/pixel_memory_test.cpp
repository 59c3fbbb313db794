#include "display/pixel_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace sorvenna {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

bool AllAre(const PixelMemory& memory, std::uint32_t pixel) {
  for (std::size_t i = 0; i < memory.size(); ++i) {
    if (memory[i] != pixel) return false;
  }
  return true;
}

TEST(PixelMemory, StartsOnAHugePageBoundaryFilledForAnySize) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{1023}, std::size_t{3840} * 2160 + 7}) {
    SCOPED_TRACE(count);
    const PixelMemory memory(count, 0xFF123456u);
    ASSERT_EQ(memory.size(), count);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % kHugePage, 0u);
    EXPECT_TRUE(AllAre(memory, 0xFF123456u));
  }
  EXPECT_EQ(PixelMemory(0, 1).data(), nullptr);
}

TEST(PixelMemory, CopiesAreIndependentAndMovesHandTheMemoryOver) {
  PixelMemory original(5000, 7);
  PixelMemory copy = original;
  copy[4999] = 9;
  EXPECT_EQ(original[4999], 7u);
  EXPECT_NE(copy.data(), original.data());

  const std::uint32_t* const pixels = copy.data();
  PixelMemory moved = std::move(copy);
  EXPECT_EQ(moved.data(), pixels);
  EXPECT_EQ(moved[4999], 9u);

  original = moved;
  EXPECT_EQ(original[4999], 9u);
  moved = PixelMemory(3, 1);
  EXPECT_TRUE(AllAre(moved, 1));
  EXPECT_EQ(original.size(), 5000u);
}

// Whether the mapping holding `address` is marked for huge pages ("hg"
// among the VmFlags of /proc/self/smaps).
bool MarkedForHugePages(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = address >= from && address < to;
    } else if (inside && line.starts_with("VmFlags:")) {
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return false;
}

// Memory borrowed from elsewhere, not aligned: only the whole huge pages
// within the pixels are offered, nothing beyond them, and no pixel changes.
TEST(PixelMemory, OffersOnlyTheWholeHugePagesWithinBorrowedPixels) {
  constexpr std::size_t kMapped = 8 << 20;
  void* const mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  if (madvise(mapped, kMapped, MADV_NOHUGEPAGE) != 0) {
    munmap(mapped, kMapped);
    GTEST_SKIP() << "this kernel has no transparent huge pages to offer";
  }
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  auto* const pixels = reinterpret_cast<std::uint32_t*>(base + (1 << 20) + 12);
  const std::size_t count = (6 << 20) / sizeof(std::uint32_t);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);

  OfferHugePages(pixels, count);

  const auto begin = reinterpret_cast<std::uintptr_t>(pixels);
  const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
  const std::uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = end / kHugePage * kHugePage;
  ASSERT_LT(first, last);  // six MiB hold at least two whole huge pages
  EXPECT_TRUE(MarkedForHugePages(first));
  EXPECT_TRUE(MarkedForHugePages(last - 1));
  EXPECT_FALSE(MarkedForHugePages(first - 1));
  EXPECT_FALSE(MarkedForHugePages(last));
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(pixels[i], static_cast<std::uint32_t>(i * 2654435761u)) << i;
  }
  munmap(mapped, kMapped);
}

// The window's picture on X11 is memory the X server maps too; a heap or a
// private mapping is the program's alone.
TEST(PixelMemory, InSharedMappingTellsSharedMemoryFromPrivate) {
  const std::size_t bytes = 4 << 20;
  const int fd = memfd_create("picture", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
  void* const shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  void* const privateCopy = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(shared, MAP_FAILED);
  ASSERT_NE(privateCopy, MAP_FAILED);
  const PixelMemory own(1024, 0);
  const int onTheStack = 0;
  EXPECT_TRUE(InSharedMapping(shared));
  EXPECT_TRUE(InSharedMapping(static_cast<const char*>(shared) + bytes - 1));
  EXPECT_FALSE(InSharedMapping(privateCopy));
  EXPECT_FALSE(InSharedMapping(own.data()));
  EXPECT_FALSE(InSharedMapping(&onTheStack));
  EXPECT_FALSE(InSharedMapping(nullptr));
  munmap(shared, bytes);
  munmap(privateCopy, bytes);
}

}  // namespace
}  // namespace sorvenna
