#include "display/pixel_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sorvenna {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// An empty memory passes for any pixel, so callers that care about the size check it separately.
bool AllAre(const PixelMemory& memory, std::uint32_t pixel) {
  for (std::size_t i = 0; i < memory.size(); ++i) {
    if (memory[i] != pixel) return false;
  }
  return true;
}

TEST(PixelMemory, StartsOnAHugePageBoundaryFilledForAnySize) {
  // The counts run from far below one huge page to about 15.8 of them, so neither small nor uneven
  // sizes may lose the alignment.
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

  // The address is noted before the move, to show that the same memory changes hands rather than a
  // copy of it.
  const std::uint32_t* const pixels = copy.data();
  PixelMemory moved = std::move(copy);
  EXPECT_EQ(moved.data(), pixels);
  EXPECT_EQ(moved[4999], 9u);

  original = moved;
  EXPECT_EQ(original[4999], 9u);
  // Replacing moved with a smaller memory must leave original at its 5000 pixels, which shows that
  // the assignment above copied.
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
    // Only the header line of a mapping reads as two hexadecimal numbers joined by a dash. Each
    // header sets inside anew, so the flags looked at belong to the mapping that holds the
    // address.
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = address >= from && address < to;
    } else if (inside && line.starts_with("VmFlags:")) {
      // The added space lets the flag match at the end of the line too, while the spaces around it
      // rule out part of a longer word.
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
  // Clears any huge page mark on the whole mapping first, so that a mark found later comes from
  // OfferHugePages.
  if (madvise(mapped, kMapped, MADV_NOHUGEPAGE) != 0) {
    munmap(mapped, kMapped);
    GTEST_SKIP() << "this kernel has no transparent huge pages to offer";
  }
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  // The extra 12 bytes keep the pixels aligned for std::uint32_t but put their start off any page
  // boundary.
  auto* const pixels = reinterpret_cast<std::uint32_t*>(base + (1 << 20) + 12);
  const std::size_t count = (6 << 20) / sizeof(std::uint32_t);
  // The multiplier is odd, so no two pixels get the same value and a displaced page would show.
  for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);

  OfferHugePages(pixels, count);

  const auto begin = reinterpret_cast<std::uintptr_t>(pixels);
  const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
  // Rounds the start up and, below, the end down. With base on a huge page boundary the pixels
  // span 1 MiB + 12 to 7 MiB + 12, which gives 2 MiB to 6 MiB: two whole pages. The bytes just
  // outside still lie in the mapping, so their flags can be read.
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

// Shared memory mapped as Qt maps the X server's: 4 KiB past a huge-page
// boundary, and split in two regions by advice on part of it.
class SharedPicture {
 public:
  explicit SharedPicture(std::size_t bytes) : bytes_(bytes) {
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return;
    void* const room = mmap(nullptr, bytes + 2 * kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(room) + kHugePage - 1) / kHugePage * kHugePage + 4096;
    void* const mapped =
        mmap(reinterpret_cast<void*>(at), bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return;
    pixels_ = static_cast<std::uint32_t*>(mapped);
    madvise(reinterpret_cast<char*>(pixels_) + kHugePage - 4096, kHugePage, MADV_HUGEPAGE);
  }
  ~SharedPicture() {
    if (pixels_ != nullptr) munmap(pixels_, bytes_);
  }
  SharedPicture(const SharedPicture&) = delete;
  SharedPicture& operator=(const SharedPicture&) = delete;

  std::uint32_t* Pixels() const { return pixels_; }
  std::size_t Count() const { return bytes_ / 4; }

 private:
  std::size_t bytes_;
  std::uint32_t* pixels_ = nullptr;
};

// The kB of the mapping starting at `start` that are mapped in huge pages.
long HugeKiBOfMappingAt(const void* start) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  char head[32];
  std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(start));
  bool inside = false;
  while (std::getline(smaps, line)) {
    if (line.find('-') != std::string::npos && line.find(':') > line.find(' ')) inside = line.rfind(head, 0) == 0;
    if (inside && line.rfind("ShmemPmdMapped:", 0) == 0) return std::stol(line.substr(15));
  }
  return -1;
}

// Whether this kernel gathers shared memory into huge pages at all: a
// picture of its own, mapped on a boundary as no window's is.
bool KernelGathersSharedMemory() {
  const int fd = memfd_create("probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(2 * kHugePage)) != 0) return false;
  void* const room = mmap(nullptr, 3 * kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(room) + kHugePage - 1) / kHugePage * kHugePage;
  void* const mapped =
      mmap(reinterpret_cast<void*>(at), 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return false;
  std::fill_n(static_cast<char*>(mapped), 2 * kHugePage, 1);
  constexpr int kCollapse = 25;
  const bool gathered = madvise(mapped, 2 * kHugePage, kCollapse) == 0;
  munmap(room, 3 * kHugePage);
  return gathered;
}

// A cursor column down the window's picture on X11 looks up a small page per
// row; seen through the view, the same pixels lie in a few huge pages.
TEST(HugePageView, ShowsTheSamePixelsInHugePages) {
  const SharedPicture picture(std::size_t{12} << 20);
  ASSERT_NE(picture.Pixels(), nullptr);
  // The window's picture is drawn before its view is gathered.
  for (std::size_t i = 0; i < picture.Count(); ++i) picture.Pixels()[i] = static_cast<std::uint32_t>(i);
  std::uint32_t* const inside = picture.Pixels() + 1000;
  const HugePageView view = HugePageView::Of(inside, (picture.Count() - 1000) * 4);
  ASSERT_FALSE(view.IsEmpty());
  if (!KernelGathersSharedMemory()) GTEST_SKIP() << "this kernel gathers no shared memory into huge pages";
  ASSERT_TRUE(view.GatherAside().get());
  std::uint32_t* const seen = view.Through(picture.Pixels());
  EXPECT_GE(HugeKiBOfMappingAt(seen), 8192);
  for (const std::size_t i : {std::size_t{0}, std::size_t{1023}, std::size_t{1024}, picture.Count() - 1}) {
    EXPECT_EQ(seen[i], static_cast<std::uint32_t>(i));
  }
  view.Through(inside)[5] = 0xABCDEFu;
  EXPECT_EQ(inside[5], 0xABCDEFu);
  picture.Pixels()[picture.Count() - 1] = 7;
  EXPECT_EQ(seen[picture.Count() - 1], 7u);
}

TEST(HugePageView, IsEmptyForMemoryTheProgramAloneHas) {
  std::vector<std::uint32_t> heap(std::size_t{4} << 20);
  PixelMemory own(std::size_t{4} << 20, 0);
  EXPECT_TRUE(HugePageView::Of(heap.data(), heap.size() * 4).IsEmpty());
  EXPECT_TRUE(HugePageView::Of(own.data(), own.size() * 4).IsEmpty());
  const SharedPicture picture(std::size_t{4} << 20);
  ASSERT_NE(picture.Pixels(), nullptr);
  EXPECT_TRUE(HugePageView::Of(picture.Pixels(), (picture.Count() + 1) * 4).IsEmpty()) << "runs past the mapping";
}

// A window resized again lets its view go while the view is being gathered:
// its pages go then, and the picture stays.
TEST(HugePageView, GivesItsAddressesBackOnceItAndItsGatheringAreDone) {
  const SharedPicture picture(std::size_t{8} << 20);
  ASSERT_NE(picture.Pixels(), nullptr);
  std::fill(picture.Pixels(), picture.Pixels() + picture.Count(), 1u);
  HugePageView view = HugePageView::Of(picture.Pixels(), picture.Count() * 4);
  ASSERT_FALSE(view.IsEmpty());
  const void* const seen = view.Through(picture.Pixels());
  ASSERT_NE(HugeKiBOfMappingAt(seen), -1);
  std::future<bool> gathering = view.GatherAside();
  view = HugePageView();
  gathering.get();
  EXPECT_EQ(HugeKiBOfMappingAt(seen), -1);
  picture.Pixels()[0] = 3;
  EXPECT_EQ(picture.Pixels()[0], 3u);
}

}  // namespace
}  // namespace sorvenna
