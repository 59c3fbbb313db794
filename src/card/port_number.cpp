/*
 * Parses a complete text as a port number, or gives nothing.
 */
#include "card/port_number.h"

#include <charconv>

namespace sorvenna {

std::optional<std::uint16_t> ParsePortNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // In "220h" stop rests on the h, and missing digits, as after a bare "0x", already set error.
  if (error != std::errc{} || stop != end || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace sorvenna
