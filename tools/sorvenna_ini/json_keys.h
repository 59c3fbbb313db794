#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvenna {

// "line L, column C" of a byte offset in a UTF-8 text, both counted from 1,
// the column in characters.
std::string PositionText(std::string_view utf8, std::size_t offset);

// What a walk over a well-formed JSON text finds: where each key and each
// array element stands, by its path ("methods[0].name", "methods[1]"), and
// the first key given twice in one object, as a sentence naming the key, the
// object and the second one's position. Qt's reader keeps one of the two
// silently.
struct JsonLayout {
  std::map<std::string, std::size_t> offsets;
  std::optional<std::string> duplicate;
};

JsonLayout ScanJsonLayout(std::string_view utf8);

}  // namespace sorvenna
