#pragma once

// A fresh directory under the temporary directory for one test, with the
// few file helpers the tests of stored files share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/settings_record.h"

namespace sorvenna {

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
 public:
  // The directory's name starts with `prefix` and a dash.
  explicit ScratchDir(std::string_view prefix = "sorvenna-rel");
  // Owner access comes back first, so a test that took it away still
  // leaves nothing behind.
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path SettingsFile() const;
  // Every name in the directory, sorted.
  std::vector<std::string> Names() const;
  // Removes every entry but the settings file; returns how many there were.
  int RemoveAllButSettingsFile() const;

 private:
  std::filesystem::path path_;
};

// The file's bytes; empty when it does not exist.
Bytes ReadBytes(const std::filesystem::path& file);
// Plain write, no sync: for setting up a test's starting file quickly.
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);
bool FileExists(const std::filesystem::path& file);

Bytes ImageOf(const TSettings& settings);
TSettings RecordOf(const Bytes& image);  // image must hold a whole record
// Whether the file holds exactly the record's 9575 bytes.
bool HoldsRecord(const std::filesystem::path& file, const TSettings& settings);

}  // namespace sorvenna
