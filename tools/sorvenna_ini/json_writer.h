#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenna {

// Writes indented JSON in the order the fields are given. Texts are the
// record's 8-bit bytes, each one the code point U+0000..U+00FF; reals are
// written with 17 significant digits, so every stored value reads back exactly.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view bytes);
  void Integer(std::int64_t value);
  void Real(double value);

  // The document written so far, ending in a newline once it is complete.
  const std::string& Text() const { return text_; }

 private:
  void BeginValue();
  void Open(char bracket);
  void Close(char bracket);
  void Quoted(std::string_view bytes);

  std::string text_;
  std::vector<int> counts_;  // values so far in each open object or array
  bool afterKey_ = false;
};

}  // namespace sorvenna
