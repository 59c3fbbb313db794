// Writes the seed settings files of fuzz_settings_record (fuzz/seed_records.h)
// into the directory named on the command line.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "seed_records.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (const sorvenna::fuzz::SeedRecord& seed : sorvenna::fuzz::SeedRecords()) {
    std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&seed.settings), static_cast<std::streamsize>(seed.length));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
