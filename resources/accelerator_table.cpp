/*
 * Builds the key table at the first call and returns the same vector afterwards. Several rows may
 * carry one command: F10, Ctrl+S and plain Escape all give kStopCommand.
 */
#include "accelerator_table.h"

#include "ui/command_ids.h"

namespace sorvenna {

const std::vector<AcceleratorRow>& MainAccelerators() {
  using K = AcceleratorKey;
  static const std::vector<AcceleratorRow> table = {
      {K::F9, false, kRunCommand},       {K::LetterR, true, kRunCommand},   {K::F10, false, kStopCommand},
      {K::LetterS, true, kStopCommand},  {K::F11, false, kPauseCommand},    {K::LetterP, true, kPauseCommand},
      {K::F12, false, kCleanCommand},    {K::LetterC, true, kCleanCommand}, {K::Escape, false, kStopCommand},
      {K::F1, false, kHelpIndexCommand},
  };
  return table;
}

}  // namespace sorvenna
