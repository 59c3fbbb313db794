#pragma once

// A settings file put through everything the program does with one: loaded
// by the real loading path with its corrections, then every method in use
// selected from the menu (shown in the panel, compiled, charted), run for a
// few hundred timer messages in both work modes and stopped, and finally
// saved and loaded again. The fuzz target and the foreign-file tests share
// it; it reports what it saw instead of asserting.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/settings_record.h"

namespace sorvenna::reliability {

struct WorkoutOptions {
  int timerMessages = 300;  // per method
  int screenWidth = 1024, screenHeight = 768;
  std::int64_t clockStepNs = 1'000'000;  // of the simulated monotonic clock, per reading
};

// What one method in use came to.
struct SlotOutcome {
  std::string menuText;
  std::string shownName;            // the panel's name text
  std::string shownCycleTime;       // the panel's cycle-time edit
  bool cycleEndHeld = false;        // the table holds its cycle-end entry
  bool finished = false;            // the run reached its last cycle end and beeped
  int timerMessages = 0;            // until it finished, or all that were sent
  std::vector<std::uint8_t> latch;  // every mask written to the card, in order
};

struct WorkoutReport {
  int loadError = 0;   // the code of the fatal report at start; 0 = the program ran
  TSettings loaded{};  // after the corrections
  std::vector<std::string> violations;
  std::vector<SlotOutcome> slots;  // one per method in use
  int saveError = 0;
  // The file saved at exit is the record as loaded and corrected, the work
  // mode written as the program writes it (0 or 1): starting, running every
  // method and exiting changed nothing else.
  bool savedAsLoaded = false;
};

// Works out the file "sorvenna.ini" in startDir, which it saves over.
WorkoutReport WorkOutSettingsFile(const std::filesystem::path& startDir, const WorkoutOptions& options = {});

}  // namespace sorvenna::reliability
