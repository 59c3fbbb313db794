#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sorvenna_ini/ini_command.h"

// Standard output is checked once everything is written: a full disk or a
// closed pipe behind it is a failure, whatever the command did.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = sorvenna::RunIniCommand(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout) {
    const int error = errno;
    std::cerr << "sorvenna-ini: Cannot write to standard output: " << std::strerror(error) << ".\n";
    return status != 0 ? status : sorvenna::kExitOutputFailed;
  }
  return status;
}
