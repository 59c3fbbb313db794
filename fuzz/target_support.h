#pragma once

// What the fuzz targets share: stopping on a broken invariant, and a
// scratch directory on memory-backed storage for the steps that touch files.

#include "support/scratch_dir.h"

namespace sorvenna::fuzz {

// Names the invariant on stderr and stops the fuzzer with the input kept.
void Require(bool condition, const char* what);

// Made at the first call, in /dev/shm where there is one: the file is written
// and synced at many inputs, which memory-backed storage keeps cheap. The
// directory goes when the fuzzer exits.
const ScratchDir& MemoryScratchDir();

}  // namespace sorvenna::fuzz
