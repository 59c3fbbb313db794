#pragma once

// What every program of the package prints when its command line ends it
// (--help, --version, wrong arguments). Free of Qt, for the card launcher
// too.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "store/exit_status.h"

namespace sorvenna {

// --version in the GNU form.
inline std::string VersionText(std::string_view program, std::string_view version) {
  return std::string(program) + " " + std::string(version) +
         "\n"
         "Copyright (C) 2026 The Sorvenna developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Text meant for standard output, flushed: a full disk or a closed pipe
// behind it is said on standard error and ends with kExitOutputFailed.
inline int WriteStandardOutput(std::string_view program, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return kExitDone;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(program.size()), program.data(),
               std::strerror(errno));
  return kExitOutputFailed;
}

// The end of a program that its command line ends: the text to standard
// output for status 0 (checked), else to standard error; the status.
inline int PrintAndEnd(std::string_view program, std::string_view text, int status) {
  if (status == kExitDone) return WriteStandardOutput(program, text);
  std::fwrite(text.data(), 1, text.size(), stderr);
  return status;
}

}  // namespace sorvenna
