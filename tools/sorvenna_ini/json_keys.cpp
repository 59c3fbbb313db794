#include "sorvenna_ini/json_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <set>
#include <vector>

namespace sorvenna {

namespace {

// Where the walk stands: a key or an array element (its path and where it
// starts), or an object or array just opened (how many are open).
struct JsonSpot {
  enum Kind { kValue, kOpen } kind;
  std::size_t offset;
  std::string_view path;
  std::size_t depth = 0;
  std::string_view owner;  // for a key: the path of its object
  bool repeated = false;   // for a key: its object has given it before
};

// One open object or array: how long its own path is, and what it has seen.
struct Scope {
  bool object;
  std::size_t pathLength;
  std::set<QString> keys;
  std::size_t index = 0;  // of the array's current element
};

// The end of the string token that starts at `at` (its opening quote).
std::size_t StringEnd(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? std::size_t{2} : std::size_t{1};
  return i + 1;
}

// The token's text with its escapes resolved, as Qt reads it. Most keys
// have none, and Qt has checked their UTF-8 by the time they matter.
QString KeyOf(std::string_view token) {
  const std::string_view inner = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
  if (token.size() >= 2 && token.back() == '"' && inner.find('\\') == std::string_view::npos) {
    return QString::fromUtf8(inner.data(), static_cast<qsizetype>(inner.size()));
  }
  const QByteArray wrapped = "[" + QByteArray(token.data(), static_cast<qsizetype>(token.size())) + "]";
  return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

// Calls `visit` at every spot in text order until it returns false. The
// text need not be well-formed: the walk then ends somewhere harmless.
void WalkJson(std::string_view utf8, const std::function<bool(const JsonSpot&)>& visit) {
  std::vector<Scope> scopes;
  std::string path;  // of the value that comes next
  bool expectKey = false;
  bool elementAhead = false;  // an array element starts at the next token
  const auto element = [&](std::size_t at) {
    const bool go = !elementAhead || visit({JsonSpot::kValue, at, path, 0, {}, false});
    elementAhead = false;
    return go;
  };
  const auto nextElement = [&](Scope& scope) {
    path.resize(scope.pathLength);
    path += "[" + std::to_string(scope.index) + "]";
    elementAhead = true;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    bool go = true;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':') {
      ++i;
    } else if (c == '{' || c == '[') {
      go = element(i);
      scopes.push_back({c == '{', path.size(), {}, 0});
      go = go && visit({JsonSpot::kOpen, i, path, scopes.size(), {}, false});
      expectKey = c == '{';
      if (c == '[') nextElement(scopes.back());
      ++i;
    } else if (c == '}' || c == ']') {
      elementAhead = false;
      if (!scopes.empty()) scopes.pop_back();
      ++i;
    } else if (c == ',') {
      if (!scopes.empty() && scopes.back().object) {
        expectKey = true;
      } else if (!scopes.empty()) {
        ++scopes.back().index;
        nextElement(scopes.back());
      }
      ++i;
    } else if (c == '"' && expectKey && !scopes.empty()) {
      const std::size_t end = StringEnd(utf8, i);
      Scope& scope = scopes.back();
      const QString key = KeyOf(utf8.substr(i, end - i));
      const bool repeated = !scope.keys.insert(key).second;
      path.resize(scope.pathLength);
      const std::string owner = path;
      path += (path.empty() ? "" : ".") + key.toStdString();
      go = visit({JsonSpot::kValue, i, path, scopes.size(), owner, repeated});
      expectKey = false;
      i = end;
    } else {
      go = element(i);
      // A string value, or a number, true, false or null.
      i = c == '"' ? StringEnd(utf8, i) : i + 1;
    }
    if (!go) return;
  }
}

}  // namespace

std::string PositionText(std::string_view utf8, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<std::string> NestingTooDeep(std::string_view utf8) {
  std::optional<std::string> sentence;
  WalkJson(utf8, [&](const JsonSpot& spot) {
    if (spot.kind != JsonSpot::kOpen || spot.depth <= kJsonMaxDepth) return true;
    sentence = "The document nests objects and arrays deeper than " + std::to_string(kJsonMaxDepth) + " levels, at " +
               PositionText(utf8, spot.offset) + ".";
    return false;
  });
  return sentence;
}

std::optional<std::string> RepeatedKey(std::string_view utf8) {
  std::optional<std::string> sentence;
  WalkJson(utf8, [&](const JsonSpot& spot) {
    if (!spot.repeated) return true;
    const std::string key(spot.path.substr(spot.owner.empty() ? 0 : spot.owner.size() + 1));
    sentence = "The key \"" + key + "\" is given twice in " +
               (spot.owner.empty() ? std::string("the document") : std::string(spot.owner)) + ", at " +
               PositionText(utf8, spot.offset) + ".";
    return false;
  });
  return sentence;
}

std::optional<std::size_t> PathOffset(std::string_view utf8, std::string_view path) {
  std::optional<std::size_t> offset;
  WalkJson(utf8, [&](const JsonSpot& spot) {
    if (spot.kind != JsonSpot::kValue || spot.path != path) return true;
    offset = spot.offset;
    return false;
  });
  return offset;
}

}  // namespace sorvenna
