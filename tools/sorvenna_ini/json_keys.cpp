#include "sorvenna_ini/json_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <set>
#include <vector>

namespace sorvenna {

namespace {

// One open object or array and the path that names it ("methods[0]").
struct Scope {
  bool object;
  std::string path;
  std::set<QString> keys;
  std::size_t index = 0;  // of the array's current element
};

// The end of the string token that starts at `at` (its opening quote).
std::size_t StringEnd(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? std::size_t{2} : std::size_t{1};
  return i + 1;
}

// The token's text with its escapes resolved, as Qt reads it.
QString KeyOf(std::string_view token) {
  const QByteArray wrapped = "[" + QByteArray(token.data(), static_cast<qsizetype>(token.size())) + "]";
  return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

std::string Member(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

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

JsonLayout ScanJsonLayout(std::string_view utf8) {
  JsonLayout layout;
  std::vector<Scope> scopes;
  std::string valuePath;  // the path of the value that comes next
  bool expectKey = false;
  bool elementAhead = false;  // an array element starts at the next token
  const auto element = [&](std::size_t at) {
    if (elementAhead) layout.offsets.emplace(valuePath, at);
    elementAhead = false;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':') {
      ++i;
    } else if (c == '{' || c == '[') {
      element(i);
      scopes.push_back({c == '{', valuePath, {}, 0});
      expectKey = c == '{';
      if (c == '[') {
        valuePath = scopes.back().path + "[0]";
        elementAhead = true;
      }
      ++i;
    } else if (c == '}' || c == ']') {
      elementAhead = false;
      scopes.pop_back();
      ++i;
    } else if (c == ',') {
      if (!scopes.empty() && scopes.back().object) {
        expectKey = true;
      } else if (!scopes.empty()) {
        valuePath = scopes.back().path + "[" + std::to_string(++scopes.back().index) + "]";
        elementAhead = true;
      }
      ++i;
    } else if (c == '"' && expectKey && !scopes.empty()) {
      const std::size_t end = StringEnd(utf8, i);
      Scope& scope = scopes.back();
      const QString key = KeyOf(utf8.substr(i, end - i));
      const std::string name = key.toStdString();
      if (!scope.keys.insert(key).second && !layout.duplicate) {
        layout.duplicate = "The key \"" + name + "\" is given twice in " +
                           (scope.path.empty() ? std::string("the document") : scope.path) + ", at " +
                           PositionText(utf8, i) + ".";
      }
      valuePath = Member(scope.path, name);
      layout.offsets.emplace(valuePath, i);
      expectKey = false;
      i = end;
    } else {
      element(i);
      // A string value, or a number, true, false or null.
      i = c == '"' ? StringEnd(utf8, i) : i + 1;
    }
  }
  return layout;
}

}  // namespace sorvenna
