#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorvenna {

// How deep a document may nest its objects and arrays. The record needs
// four levels; a limit keeps a hostile text from costing more than its size.
constexpr std::size_t kJsonMaxDepth = 64;

// "line L, column C" of a byte offset in a UTF-8 text, both counted from 1,
// the column in characters.
std::string PositionText(std::string_view utf8, std::size_t offset);

// These walk a JSON text token by token, holding only the path to where the
// walk stands ("methods[0].name") and the keys of the objects open around
// it, so memory stays linear in the text whatever its shape. Qt's reader
// keeps one of two equal keys silently and says nothing of the depth.

// A sentence naming the depth limit and where the text first goes past it.
std::optional<std::string> NestingTooDeep(std::string_view utf8);

// A sentence naming the first key given twice in one object, the object and
// the second one's position.
std::optional<std::string> RepeatedKey(std::string_view utf8);

// Where the key or array element of that path stands.
std::optional<std::size_t> PathOffset(std::string_view utf8, std::string_view path);

}  // namespace sorvenna
