#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "card/card_selection.h"

namespace sorvenna::runner {

// What sorvenna-run takes from its command line.
struct RunnerOptions {
  std::optional<int> slot;            // 0..9
  std::optional<std::string> method;  // a method's name, as the file holds it (Latin-1)
  CardSelection card;
  std::optional<bool> precision;  // empty: the file's work mode
  std::optional<int> cycles;      // 1..32767, this run only
  std::optional<std::filesystem::path> record;
  std::string note;
  bool json = false;
  std::filesystem::path settingsFile = "sorvenna.ini";
};

// With options the program runs. Without, it prints `output` (to standard
// error when exitStatus is not 0) and ends with exitStatus: 0 after --help
// and --version, 2 for a fault of the command line.
struct ParsedRunnerOptions {
  std::optional<RunnerOptions> options;
  int exitStatus = 0;
  std::string output;
};

// arguments[0] is the program's name. "--opt=value" and "--opt value",
// options in any position, "--" ending them; a later option overrides an
// earlier one.
ParsedRunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments);

std::string RunnerHelp();

}  // namespace sorvenna::runner
