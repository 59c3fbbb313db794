#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sorvenna {

// The 6-byte real in which every stored time value lives, in the settings
// file and in memory: byte 0 the exponent with bias 129 (0 means zero),
// bytes 1..5 a 39-bit fraction with an implied leading 1, least significant
// byte first, and the sign in the top bit of byte 5. Arithmetic is done in
// long double (80-bit on x86-64) and rounded back with TryEncode.
struct Float48 {
  std::array<std::uint8_t, 6> bytes{};

  static constexpr long double kLargest = 0x1.fffffffffep+126L;  // (2 - 2^-39) * 2^126
  static constexpr long double kSmallest = 0x1p-128L;            // 2^-128

  // Rounds to nearest with ties away from zero (only the first dropped bit is
  // looked at); magnitudes below 2^-128 become zero. Empty when the value lies
  // outside the range or is not a number: the caller decides what that means.
  static std::optional<Float48> TryEncode(long double value);

  static Float48 FromBytes(const std::array<std::uint8_t, 6>& raw) { return Float48{raw}; }

  long double Value() const;
  bool IsZero() const { return bytes[0] == 0; }

  // Two stored values are the same instant only if they encode alike; every
  // zero is the same zero whatever its other bytes hold.
  friend bool operator==(const Float48& a, const Float48& b) {
    if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
    return a.bytes == b.bytes;
  }
};

static_assert(sizeof(Float48) == 6 && alignof(Float48) == 1);

// For results that must be stored whatever they are (a scale, a time within
// the cycle): beyond the range, the largest value of the sign.
Float48 SaturatingFloat48(long double value);

// The value a long double takes once stored as Float48; empty on overflow.
std::optional<long double> RoundToFloat48(long double value);

}  // namespace sorvenna
