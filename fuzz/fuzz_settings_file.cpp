// Any bytes as the settings file: written into a directory of its own,
// loaded through the real loading path with its corrections, and then every
// method in use selected from the Methods menu, shown in the panel,
// compiled, charted, run for a couple of hundred timer messages against a
// scripted test card in both work modes and stopped; at the end the record
// is saved and loaded again. Any broken invariant stops the fuzzer.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reliability/settings_workout.h"
#include "store/settings_file.h"
#include "support/scratch_dir.h"

namespace {

using sorvenna::kSettingsRecordSize;
using sorvenna::kShortReadCode;
namespace rel = sorvenna::reliability;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  __builtin_trap();
}

// The file is written and synced at every input: memory-backed storage keeps
// that cheap. The directory goes when the fuzzer exits.
const sorvenna::ScratchDir& Directory() {
  static const sorvenna::ScratchDir dir = [] {
    struct stat info {};
    if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode)) setenv("TMPDIR", "/dev/shm", 1);
    return sorvenna::ScratchDir();
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const sorvenna::ScratchDir& dir = Directory();
  sorvenna::WriteBytes(dir.SettingsFile(), sorvenna::Bytes(data, data + size));

  // A small screen and a coarse clock for the polling bound keep an input
  // fast; every path still runs.
  const rel::WorkoutReport report = rel::WorkOutSettingsFile(
      dir.Path(), {.timerMessages = 200, .screenWidth = 320, .screenHeight = 360, .clockStepNs = 5'000'000});

  Require(report.loadError == (size < kSettingsRecordSize ? kShortReadCode : 0), "load outcome");
  if (report.loadError != 0) return 0;
  for (const std::string& text : report.violations) std::fprintf(stderr, "%s\n", text.c_str());
  Require(report.violations.empty(), "invariants");
  Require(report.slots.size() == report.loaded.LastMethod + 1u, "every method in use worked out");
  Require(report.saveError == 0, "save at exit");
  Require(report.savedAsLoaded, "saved record equals the loaded one");
  return 0;
}
