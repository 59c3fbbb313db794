#pragma once

#include <vector>

namespace sorvenna {

// The keys the accelerator table names, independent of any window library.
enum class AcceleratorKey { F1, F9, F10, F11, F12, Escape, LetterC, LetterP, LetterR, LetterS };

struct AcceleratorRow {
  AcceleratorKey key = AcceleratorKey::F1;
  bool ctrl = false;  // the entry needs the Ctrl key held
  int command = 0;
};

// MAIN_ACCEL, in table order.
const std::vector<AcceleratorRow>& MainAccelerators();

}  // namespace sorvenna
