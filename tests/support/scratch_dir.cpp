/*
 * Makes a uniquely named directory that lives as long as its object, and turns settings records
 * into raw bytes and back. The image is a plain memory copy, with no conversion of fields. A
 * stored record is checked by reading the whole file and comparing it with that image.
 */
#include "support/scratch_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "store/settings_file.h"

namespace sorvenna {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
  std::string name = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the chosen letters over the X's in place, so name holds the real path
  // afterwards.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
  path_ = name;
}

ScratchDir::~ScratchDir() {
  // Error codes instead of exceptions, since a throwing destructor would end the program.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path ScratchDir::SettingsFile() const { return path_ / kSettingsFileName; }

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int ScratchDir::RemoveAllButSettingsFile() const {
  int removed = 0;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (entry.path().filename() == kSettingsFileName) continue;
    fs::remove_all(entry.path());
    // A folder counts once, whatever it held.
    ++removed;
  }
  return removed;
}

Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const fs::path& file) {
  std::error_code ignored;
  return fs::exists(file, ignored);
}

Bytes ImageOf(const TSettings& settings) {
  Bytes image(sizeof settings);
  std::memcpy(image.data(), &settings, sizeof settings);
  return image;
}

bool HoldsRecord(const std::filesystem::path& file, const TSettings& settings) {
  // A missing file reads as empty, so it does not match.
  return ReadBytes(file) == ImageOf(settings);
}

TSettings RecordOf(const Bytes& image) {
  TSettings settings;
  // Copies no more than either side holds: bytes past the record are dropped.
  std::memcpy(&settings, image.data(), std::min(image.size(), sizeof settings));
  return settings;
}

}  // namespace sorvenna
