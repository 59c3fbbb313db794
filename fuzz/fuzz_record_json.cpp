// Any text as the JSON that sorvenna-ini build reads: refused with a
// sentence, or taken as a record that show prints and build takes back to
// the same bytes. The same input's bytes, repeated over the 9575 bytes of a
// record, go the other way (show, then build): the texts of such a record
// seldom end in a NUL, which no JSON that build takes can give.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sorvenna_ini/record_json.h"
#include "target_support.h"

namespace {

using sorvenna::RecordFromJson;
using sorvenna::RecordFromJsonResult;
using sorvenna::RecordJson;
using sorvenna::TSettings;
using sorvenna::fuzz::Require;

void CheckShowThenBuild(const TSettings& record) {
  const RecordFromJsonResult again = RecordFromJson(RecordJson(record));
  Require(again.settings.has_value(), "build takes what show prints");
  Require(std::memcmp(&*again.settings, &record, sizeof record) == 0,
          "show then build gives the record back byte for byte");
}

TSettings Tiled(const std::uint8_t* data, std::size_t size) {
  TSettings record{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = data[i % size];
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const RecordFromJsonResult built = RecordFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (built.settings) {
    CheckShowThenBuild(*built.settings);
  } else {
    Require(!built.error.empty() && built.error.back() == '.', "a refusal is one sentence");
  }
  if (size > 0) CheckShowThenBuild(Tiled(data, size));
  return 0;
}
