#pragma once

#include <cstdint>
#include <string_view>

namespace sorvenna {

// The errors the operator is shown in the program's message box; the
// numbers are the kinds the program has always used.
enum class ErrorKind : std::uint8_t { Interface = 1, MethodLimit = 3, CardHeld = 4 };

// The box's text for a kind; empty for a number that names no kind.
std::string_view ErrorText(ErrorKind kind);

}  // namespace sorvenna
