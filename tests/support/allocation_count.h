#pragma once

namespace sorvenna {

// How many times the replaced global operator new of this runner has been
// called, so that a test can show a stretch of code allocates nothing.
long AllocationsSoFar();

}  // namespace sorvenna
