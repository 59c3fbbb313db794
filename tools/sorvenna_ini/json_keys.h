#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorvenna {

// "line L, column C" of a byte offset in a UTF-8 text, both counted from 1,
// the column in characters.
std::string PositionText(std::string_view utf8, std::size_t offset);

// The first key given twice in one object of a well-formed JSON text, as a
// sentence naming the key, the object and the position of the second one.
// Qt's reader keeps one of the two silently.
std::optional<std::string> FindDuplicateKey(std::string_view utf8);

}  // namespace sorvenna
