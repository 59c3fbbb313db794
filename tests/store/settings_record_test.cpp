/*
 * Pins down the bytes a settings record holds in memory. The default record is copied out and
 * compared whole with a hand-built image, so a field that moves or gains a value shows up. The
 * field types are then tried alone for what they leave in their raw bytes.
 */
#include "store/settings_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sorvenna {
namespace {

TEST(DefaultSettings, IsZeroEverywhereButTheStandardMethod) {
  const TSettings settings = DefaultSettings();
  std::array<std::uint8_t, sizeof(TSettings)> image{};
  std::memcpy(image.data(), &settings, sizeof settings);

  std::array<std::uint8_t, sizeof(TSettings)> expected{};
  std::memcpy(expected.data(), "Standard", 8);
  std::memcpy(expected.data() + 542, "1,5", 3);
  const std::uint8_t cycle[] = {0x85, 0, 0, 0, 0, 0x20, 0x03, 0x00};
  std::memcpy(expected.data() + 949, cycle, sizeof cycle);
  // The two bytes, low byte first, make 0x0220.
  expected[9573] = 0x20;
  expected[9574] = 0x02;
  EXPECT_EQ(image, expected);
}

TEST(TextField, AssignKeepsTheBytesAfterTheNul) {
  TextField<8> field;
  field.Assign("abcdef");
  field.Assign("xy");
  EXPECT_EQ(field.View(), "xy");
  // The second Assign writes only "xy" and its NUL, so "def" survives at indexes 3 to 5. The
  // explicit length 6 carries the literal past its inner NUL.
  EXPECT_EQ(std::string(field.bytes.data(), 7), std::string("xy\0def", 6) + '\0');
}

TEST(TextField, NeverReadsOrWritesPastTheField) {
  TextField<4> field;
  field.bytes = {'a', 'b', 'c', 'd'};  // a foreign file: no NUL
  EXPECT_EQ(field.View(), "abcd");
  EXPECT_FALSE(field.HasTerminator());
  field.Assign("123456789");
  EXPECT_EQ(field.View(), "123");
  field.Assign("123456789", 1);
  EXPECT_EQ(field.View(), "1");
}

TEST(LittleEndian, StoresLowByteFirstAndKeepsTheSign) {
  LittleEndian<std::int16_t> count;
  count.Set(-2);
  EXPECT_EQ(count.bytes, (std::array<std::uint8_t, 2>{0xFE, 0xFF}));
  EXPECT_EQ(count.Get(), -2);
  LittleEndian<std::uint16_t> address;
  address.Set(0x0288);
  EXPECT_EQ(address.bytes, (std::array<std::uint8_t, 2>{0x88, 0x02}));
}

}  // namespace
}  // namespace sorvenna
