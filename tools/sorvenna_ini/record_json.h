#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/settings_record.h"

namespace sorvenna {

// The record as the JSON document that "sorvenna-ini show" prints: its fields,
// the methods in use in slot order, and the warnings of RecordWarnings.
std::string RecordJson(const TSettings& settings);

struct RecordFromJsonResult {
  std::optional<TSettings> settings;
  std::string error;  // what does not fit the record, when settings is empty
};

// Reads a document in the form RecordJson prints (UTF-8). A field left out
// keeps its value in the default record; "number" and "warnings" are derived
// and ignored. Anything the record cannot hold is refused, naming the field.
RecordFromJsonResult RecordFromJson(std::string_view utf8);

}  // namespace sorvenna
