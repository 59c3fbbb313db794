#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvenna {

// A port number as an operator writes one: hexadecimal after "0x" or "0X",
// else decimal; 0 to 0xFFFF, no sign, no blanks.
std::optional<std::uint16_t> ParsePortNumber(std::string_view text);

}  // namespace sorvenna
