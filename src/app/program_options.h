#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "card/card_selection.h"

namespace sorvenna {

// Everything the sequencer takes from its command line.
struct ProgramOptions {
  CardSelection card;    // read as sorvenna-run reads it
  QString recordFolder;  // empty: no run record
  QString note;          // said in every run record
};

// With options the program runs. Without, it prints `output` (to standard
// error when exitStatus is not 0) and ends with exitStatus.
struct ProgramOptionsResult {
  std::optional<ProgramOptions> options;
  int exitStatus = 0;
  QString output;
};

// arguments[0] is the program's name. The options are in one table in the
// source; --help and --version come with every program.
ProgramOptionsResult ParseProgramOptions(const QStringList& arguments);

}  // namespace sorvenna
