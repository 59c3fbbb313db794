// Any bytes as the settings file, through what the program does with the
// record alone: loaded by the real loading path, corrected as at start,
// checked for the values the program never writes, saved over the file and
// loaded again. The file is the only one in its directory in memory-backed
// storage; nothing else runs, so an input costs a few file calls.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "store/record_check.h"
#include "store/settings_file.h"
#include "target_support.h"

namespace {

using sorvenna::kSettingsRecordSize;
using sorvenna::kShortReadCode;
using sorvenna::LoadResult;
using sorvenna::TSettings;
using sorvenna::fuzz::Require;

constexpr std::size_t kLastMethodOffset = offsetof(TSettings, LastMethod);
constexpr std::size_t kCurrentMethodOffset = offsetof(TSettings, CurrentMethod);
constexpr std::uint8_t kLastSlot = sorvenna::kMethodSlots - 1;

bool SameRecord(const TSettings& a, const TSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The correction touches the two indices and nothing else.
void CheckCorrection(const std::uint8_t* stored, const TSettings& corrected) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&corrected);
  static_assert(kCurrentMethodOffset == kLastMethodOffset + 1);
  const std::size_t after = kCurrentMethodOffset + 1;
  Require(std::memcmp(bytes, stored, kLastMethodOffset) == 0 &&
              std::memcmp(bytes + after, stored + after, kSettingsRecordSize - after) == 0,
          "a byte besides the indices corrected");
  const std::uint8_t last = std::min(stored[kLastMethodOffset], kLastSlot);
  Require(corrected.LastMethod == last, "LastMethod clamped to the last slot");
  Require(corrected.CurrentMethod == std::min(stored[kCurrentMethodOffset], last), "CurrentMethod clamped");
}

std::uintmax_t FileSize(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::file_size(file, error);
}

void CheckSavedAndReloaded(const std::filesystem::path& dir, const TSettings& record) {
  Require(sorvenna::SaveSettings(dir, record).code == 0, "the save went through");
  const LoadResult again = sorvenna::LoadSettings(dir);
  Require(again.errorCode == 0 && SameRecord(again.settings, record), "reloaded as saved");
  Require(FileSize(dir / sorvenna::kSettingsFileName) == kSettingsRecordSize, "the saved file is one record");
  std::error_code error;
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    entries += entry.path().filename() == sorvenna::kSettingsFileName ? 1 : 100;
  }
  Require(entries == 1, "the save leaves the settings file alone in its directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sorvenna::ScratchDir& dir = sorvenna::fuzz::MemoryScratchDir();
  sorvenna::WriteBytes(dir.SettingsFile(), sorvenna::Bytes(data, data + size));

  const LoadResult loaded = sorvenna::LoadSettings(dir.Path());
  if (size < kSettingsRecordSize) {
    Require(loaded.errorCode == kShortReadCode, "a short file is refused");
    Require(SameRecord(loaded.settings, sorvenna::DefaultSettings()), "a refused file gives the default record");
    Require(FileSize(dir.SettingsFile()) == size, "a refused file is left as it was");
    return 0;
  }
  Require(loaded.errorCode == 0, "a whole record loads");
  Require(std::memcmp(&loaded.settings, data, kSettingsRecordSize) == 0, "the first record of the file is loaded");

  TSettings corrected = loaded.settings;
  sorvenna::CorrectLoadedRecord(corrected);
  CheckCorrection(data, corrected);
  for (const std::string& warning : sorvenna::RecordWarnings(corrected)) Require(!warning.empty(), "warning text");

  CheckSavedAndReloaded(dir.Path(), corrected);
  return 0;
}
