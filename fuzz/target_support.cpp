/*
 * Stops the process on a failed condition, and makes one scratch directory that later calls share.
 */
#include "target_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace sorvenna::fuzz {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  __builtin_trap();
}

const ScratchDir& MemoryScratchDir() {
  static const ScratchDir dir = [] {
    struct stat info {};
    // Set before the ScratchDir is made; it replaces an existing TMPDIR for the whole process.
    if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode)) setenv("TMPDIR", "/dev/shm", 1);
    return ScratchDir("sorvenna-fuzz");
  }();
  return dir;
}

}  // namespace sorvenna::fuzz
