/*
 * Converts between long double and the packed 6-byte real. Encoding settles exponent and
 * significand first, then checks the range, then packs the bytes; decoding rebuilds the
 * significand around its implied 1. The saturating and rounding helpers both go through TryEncode,
 * so one rounding rule serves them all.
 */
#include "store/float48.h"

#include <cmath>

namespace sorvenna {

namespace {
constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kImpliedOne = std::uint64_t{1} << kFractionBits;
}  // namespace

// For example, -2.5 is -0.625 * 2^2: biased is 130, the fraction 2^37, and the bytes are 82 00 00
// 00 00 A0 in hex.
std::optional<Float48> Float48::TryEncode(long double value) {
  if (std::isnan(value) || std::isinf(value)) return std::nullopt;
  Float48 result;
  if (value == 0.0L) return result;

  const bool negative = std::signbit(value);
  int exponent = 0;
  // |value| = m * 2^exponent with m in [0.5, 1): m * 2^40 holds the leading 1
  // and the 39 kept bits in its integer part, the first dropped bit as its half.
  const long double mantissa = std::frexp(std::fabs(value), &exponent);
  const long double scaled = std::ldexp(mantissa, kFractionBits + 1);
  const long double kept = std::floor(scaled);
  auto significand = static_cast<std::uint64_t>(kept);
  int biased = exponent - 1 + kBias;
  if (scaled - kept >= 0.5L) {
    ++significand;
    // All 40 bits were ones and the rounding carried: halve to 2^39 and raise the exponent.
    if (significand == (kImpliedOne << 1)) {
      significand = kImpliedOne;
      ++biased;
    }
  }
  // Tested after rounding, so a value just under 2^-128 can still round up to it. A zero result
  // drops the sign.
  if (biased <= 0) return result;
  if (biased > 255) return std::nullopt;

  const std::uint64_t fraction = significand - kImpliedOne;
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 5; ++i) {
    result.bytes[static_cast<std::size_t>(i + 1)] = static_cast<std::uint8_t>(fraction >> (8 * i));
  }
  result.bytes[5] = static_cast<std::uint8_t>((result.bytes[5] & 0x7F) | (negative ? 0x80 : 0x00));
  return result;
}

long double Float48::Value() const {
  if (IsZero()) return 0.0L;
  std::uint64_t fraction = bytes[5] & 0x7Fu;
  for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | bytes[static_cast<std::size_t>(i)];
  const long double magnitude =
      std::ldexp(static_cast<long double>(kImpliedOne | fraction), bytes[0] - kBias - kFractionBits);
  return (bytes[5] & 0x80u) != 0 ? -magnitude : magnitude;
}

Float48 SaturatingFloat48(long double value) {
  if (const auto stored = Float48::TryEncode(value)) return *stored;
  // kLargest encodes exactly, with exponent byte 255, so this second result is never empty. A NaN
  // ends here too.
  return *Float48::TryEncode(std::signbit(value) ? -Float48::kLargest : Float48::kLargest);
}

std::optional<long double> RoundToFloat48(long double value) {
  const auto encoded = Float48::TryEncode(value);
  if (!encoded) return std::nullopt;
  return encoded->Value();
}

}  // namespace sorvenna
