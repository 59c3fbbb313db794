/*
 * Builds indented JSON text in text_, two blanks per level. Each value passes through BeginValue,
 * which places commas and line breaks from two pieces of state: counts_, with one entry per open
 * container, and afterKey_. Callers must pair each Begin with its End.
 */
#include "sorvenna_ini/json_writer.h"

#include <cstdio>

#include "store/number_text.h"

namespace sorvenna {

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
  BeginValue();
  Quoted(key);
  text_ += ": ";
  // Makes the next BeginValue add nothing, so the value isn't counted a second time.
  afterKey_ = true;
}

void JsonWriter::String(std::string_view bytes) {
  BeginValue();
  Quoted(bytes);
}

void JsonWriter::Integer(std::int64_t value) {
  BeginValue();
  text_ += std::to_string(value);
}

void JsonWriter::Real(double value) {
  BeginValue();
  text_ += GeneralNumberText(static_cast<long double>(value), 17);
}

// A value after a key follows it on the same line; any other value inside a
// container starts a line of its own, after a comma unless it is the first.
void JsonWriter::BeginValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) text_ += ',';
  text_ += '\n';
  text_.append(2 * counts_.size(), ' ');
}

void JsonWriter::Open(char bracket) {
  BeginValue();
  text_ += bracket;
  counts_.push_back(0);
}

void JsonWriter::Close(char bracket) {
  // Read before the pop; an empty container closes on the same line, as {} or [].
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) {
    text_ += '\n';
    text_.append(2 * counts_.size(), ' ');
  }
  text_ += bracket;
  // The outermost container has closed, so the document ends with a newline.
  if (counts_.empty()) text_ += '\n';
}

// Bytes are taken as Latin-1: 0xE9 is written as the two bytes C3 A9.
void JsonWriter::Quoted(std::string_view bytes) {
  text_ += '"';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      text_ += escape;
    } else if (byte < 0x80) {
      text_ += c;
    } else {
      // U+0080..U+00FF in UTF-8.
      text_ += static_cast<char>(0xC0 | (byte >> 6));
      text_ += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  text_ += '"';
}

}  // namespace sorvenna
