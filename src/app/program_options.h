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

// The per-user card file, $XDG_CONFIG_HOME/sorvenna/card: lines
// "card=VALUE" and "response-timeout=MS" as the options take them, blank
// lines and lines beginning with '#'. It holds for what the command line
// does not say; the real card is not chosen here (sorvenna-card starts it).
struct UserCardFile {
  QString path;
  QString text;
};
// Where the per-user card file is looked for ($XDG_CONFIG_HOME, else
// $HOME/.config); empty where neither is set.
QString UserCardFilePath();

// With options the program runs. Without, it prints `output` (to standard
// error when exitStatus is not 0) and ends with exitStatus.
struct ProgramOptionsResult {
  std::optional<ProgramOptions> options;
  int exitStatus = 0;
  QString output;
};

// arguments[0] is the program's name. The options are in one table in the
// source; --help and --version come with every program.
// The user's card file, when there is one, is taken after the command line.
ProgramOptionsResult ParseProgramOptions(const QStringList& arguments,
                                         const std::optional<UserCardFile>& userFile = std::nullopt);

}  // namespace sorvenna
