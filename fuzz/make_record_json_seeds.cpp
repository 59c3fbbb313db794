// Writes the seeds of fuzz_record_json: what sorvenna-ini show prints for
// each seed record (fuzz/seed_records.h), and for a record whose texts keep
// bytes after their NUL beside one that fills its field, into the directory
// named on the command line.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "seed_records.h"
#include "sorvenna_ini/record_json.h"

namespace {

sorvenna::TSettings BytesAfterNuls() {
  sorvenna::TSettings settings = sorvenna::DefaultSettings();
  sorvenna::TMethod& method = settings.Methods[0];
  method.Name.bytes[20] = 'n';
  method.Description.Assign("edited");
  method.Description.bytes[100] = 'd';
  std::fill(method.ValveTimes[1].bytes.begin(), method.ValveTimes[1].bytes.end(), '1');
  method.ValveTimes[2].bytes[50] = 'v';
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::vector<std::pair<std::string, sorvenna::TSettings>> records{{"bytes_after_nuls", BytesAfterNuls()}};
  for (const sorvenna::fuzz::SeedRecord& seed : sorvenna::fuzz::SeedRecords()) {
    if (seed.length == sizeof seed.settings) records.emplace_back(seed.name, seed.settings);  // a cut file has no JSON
  }
  for (const auto& [name, settings] : records) {
    const std::string json = sorvenna::RecordJson(settings);
    std::ofstream out(dir / (name + ".json"), std::ios::binary | std::ios::trunc);
    out.write(json.data(), static_cast<std::streamsize>(json.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
