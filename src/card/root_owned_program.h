#pragma once

#include <string>

namespace sorvenna {

// A program file that only root can have put where it stands, held open so
// that what is executed is what was checked, whatever happens to the names
// on its path meanwhile.
struct RootOwnedProgram {
  int descriptor = -1;  // O_PATH; -1 when refused
  int error = 0;        // errno when a step could not be opened at all, 0 when it was refused
  std::string problem;  // why it was refused, for a message
};

// Opens `path` (absolute) step by step from the root folder without
// following a link: every folder on the way must be owned by root and
// writable by no one else unless it is sticky (as /tmp, where only root
// may rename or remove root's entries), and the file must be a regular
// file owned by root, writable by no one else and executable.
RootOwnedProgram OpenRootOwnedProgram(const std::string& path);

// Executes the program held open (execveat on the descriptor); returns
// only on failure, with errno set.
void ExecuteRootOwnedProgram(const RootOwnedProgram& program, char* const* argv);

}  // namespace sorvenna
