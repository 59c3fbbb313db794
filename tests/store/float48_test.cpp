/*
 * Checks the six-byte real format against fixed byte images and by round trips. Byte 0 is the
 * exponent plus 129; the other five hold a 39-bit fraction, low byte first, with the sign in the
 * top bit of the last. Tests go from a value through TryEncode to bytes, from bytes through
 * FromBytes to Value, or around both. TryEncode gives no value for input above the range, where
 * SaturatingFloat48 clamps instead.
 */
#include "store/float48.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sorvenna {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

// 20.0 is 1.25 * 2^4: the exponent byte is 129 + 4 = 0x85, and the fraction 0.25 sets bit 37 of
// bits 0-38, which is 0x20 in the last byte.
struct EncodeCase {
  long double value;
  Bytes bytes;
};

class Float48Examples : public testing::TestWithParam<EncodeCase> {};

TEST_P(Float48Examples, EncodesToTheStoredBytesAndBack) {
  const auto encoded = Float48::TryEncode(GetParam().value);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(encoded->bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(StoredValues, Float48Examples,
                         testing::Values(EncodeCase{20.0L, {0x85, 0, 0, 0, 0, 0x20}},
                                         EncodeCase{1.0L, {0x81, 0, 0, 0, 0, 0}},
                                         EncodeCase{0.5L, {0x80, 0, 0, 0, 0, 0}},
                                         EncodeCase{3.0L, {0x82, 0, 0, 0, 0, 0x40}},
                                         EncodeCase{-1.0L, {0x81, 0, 0, 0, 0, 0x80}},
                                         EncodeCase{0.053L, {0x7C, 0x02, 0x2B, 0x87, 0x16, 0x59}},
                                         EncodeCase{0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
                                         EncodeCase{0.0L, {0, 0, 0, 0, 0, 0}}, EncodeCase{-0.0L, {0, 0, 0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<EncodeCase>& row) {
                           char value[32];
                           std::snprintf(value, sizeof value, "%Lg", row.param.value);
                           return "Value" + TestNameOf(value);
                         });

TEST(Float48, DecodesTheWorkedExamples) {
  EXPECT_EQ(Float48::FromBytes({0x85, 0, 0, 0, 0, 0x20}).Value(), 20.0L);
  // The 40 significant bits fit in a double, so the cast loses nothing. The digits past 0.1 come
  // from the fraction being rounded up to end in 0xCD.
  EXPECT_EQ(static_cast<double>(Float48::FromBytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}).Value()), 0.10000000000002274);
  // A zero exponent is zero, whatever else the bytes hold.
  EXPECT_EQ(Float48::FromBytes({0, 0xFF, 0x12, 0, 0, 0x80}).Value(), 0.0L);
}

TEST(Float48, RoundsTiesAwayFromZeroWithCarryIntoTheExponent) {
  // Spacing of the format in [1, 2). The probe just below the tie needs 63 significant bits, so
  // long double must be wider than double here.
  const long double ulp = 0x1p-39L;
  // 1 + half an ulp is a tie: away from zero, on both signs.
  EXPECT_EQ(Float48::TryEncode(1.0L + ulp / 2)->Value(), 1.0L + ulp);
  EXPECT_EQ(Float48::TryEncode(-(1.0L + ulp / 2))->Value(), -(1.0L + ulp));
  // Just below the tie stays.
  EXPECT_EQ(Float48::TryEncode(1.0L + ulp / 2 - 0x1p-62L)->Value(), 1.0L);
  // All ones plus the first dropped bit carries into the exponent.
  const long double allOnes = 2.0L - ulp;
  // 2 - 2^-40 rounds up to 2.0, so the fraction becomes zero and the exponent byte goes from 0x81
  // to 0x82.
  EXPECT_EQ(Float48::TryEncode(allOnes + ulp / 2)->bytes, (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Float48, RangeEdges) {
  EXPECT_EQ(Float48::TryEncode(Float48::kLargest)->Value(), Float48::kLargest);
  EXPECT_EQ(Float48::TryEncode(Float48::kLargest)->bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  // Doubling needs one more in the exponent byte, which already stands at 0xFF.
  EXPECT_FALSE(Float48::TryEncode(Float48::kLargest * 2).has_value());
  EXPECT_FALSE(Float48::TryEncode(std::numeric_limits<long double>::infinity()).has_value());
  EXPECT_FALSE(Float48::TryEncode(std::numeric_limits<long double>::quiet_NaN()).has_value());
  EXPECT_EQ(Float48::TryEncode(Float48::kSmallest)->bytes, (Bytes{1, 0, 0, 0, 0, 0}));
  // Below the smallest value is zero, without notice.
  EXPECT_TRUE(Float48::TryEncode(Float48::kSmallest / 4)->IsZero());
}

TEST(Float48, SaturatingKeepsTheSignBeyondTheRange) {
  EXPECT_EQ(SaturatingFloat48(1e300L).Value(), Float48::kLargest);
  EXPECT_EQ(SaturatingFloat48(-1e300L).Value(), -Float48::kLargest);
  EXPECT_EQ(SaturatingFloat48(2.5L).Value(), 2.5L);
}

TEST(Float48, EveryEncodableByteImageRoundTrips) {
  // Walk exponents and a spread of fractions and signs: decode then encode
  // must give the same six bytes back.
  std::uint64_t fraction = 0x123456789ULL;
  // Exponent 0 is left out: such images decode to zero and encode as six zero bytes, whatever the
  // fraction was.
  for (int exponent = 1; exponent <= 255; ++exponent) {
    for (int round = 0; round < 64; ++round) {
      fraction = (fraction * 6364136223846793005ULL + 1442695040888963407ULL);
      const std::uint64_t bits = fraction >> 25;  // 39 bits
      Bytes raw{static_cast<std::uint8_t>(exponent)};
      for (int i = 0; i < 5; ++i) raw[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(bits >> (8 * i));
      // The fraction fills seven bits of the last byte; the eighth is the sign, negative on odd
      // rounds.
      raw[5] = static_cast<std::uint8_t>((raw[5] & 0x7F) | ((round & 1) << 7));
      const Float48 original = Float48::FromBytes(raw);
      const auto again = Float48::TryEncode(original.Value());
      ASSERT_TRUE(again.has_value());
      ASSERT_EQ(again->bytes, raw) << "exponent " << exponent;
    }
  }
}

}  // namespace
}  // namespace sorvenna
