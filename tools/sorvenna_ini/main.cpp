#include <iostream>
#include <string>
#include <vector>

#include "sorvenna_ini/ini_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return sorvenna::RunIniCommand(args, std::cout, std::cerr);
}
