#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/float48.h"

namespace sorvenna {

// The six stored bytes as lower-case hex pairs separated by blanks, byte 0
// first: 20.0 is "85 00 00 00 00 20".
std::string Float48Hex(const Float48& value);

// The reverse: exactly six pairs (either case) with one blank between them.
std::optional<Float48> ParseFloat48Hex(std::string_view text);

}  // namespace sorvenna
