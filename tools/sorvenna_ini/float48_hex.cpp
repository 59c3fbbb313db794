/*
 * Writes six stored bytes as hex text and reads such text back, refusing other lengths and
 * separators.
 */
#include "sorvenna_ini/float48_hex.h"

#include <cstdio>

namespace sorvenna {

namespace {

// Six groups of two digits and a blank, less the last blank: 17 characters.
constexpr std::size_t kHexTextLength = 6 * 3 - 1;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Float48Hex(const Float48& value) {
  char text[kHexTextLength + 1];
  std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x", value.bytes[0], value.bytes[1], value.bytes[2],
                value.bytes[3], value.bytes[4], value.bytes[5]);
  return text;
}

std::optional<Float48> ParseFloat48Hex(std::string_view text) {
  if (text.size() != kHexTextLength) return std::nullopt;
  Float48 value;
  for (std::size_t i = 0; i < value.bytes.size(); ++i) {
    const std::size_t at = 3 * i;
    const int high = HexValue(text[at]);
    const int low = HexValue(text[at + 1]);
    // Pair i starts at 3 * i. The last one starts at 15 and ends the text, so no blank is looked
    // for at 17.
    if (high < 0 || low < 0 || (at + 2 < text.size() && text[at + 2] != ' ')) return std::nullopt;
    value.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return value;
}

}  // namespace sorvenna
