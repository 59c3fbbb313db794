#include "display/pixel_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace sorvenna
