#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorvenna {

// Which card the program drives, taken from its command line.
struct CardOptions {
  enum class Backend { Simulated, Ports } backend = Backend::Simulated;
  std::uint16_t simulatedAddress = 0x220;
};

// With options the program runs. Without, it prints `output` (to standard
// error when exitStatus is not 0) and ends with exitStatus.
struct CardOptionsResult {
  std::optional<CardOptions> options;
  int exitStatus = 0;
  std::string output;
};

// argv[0] is the program's name and is not looked at. Recognised:
//   --card=simulated | --card=ports     (a later one overrides an earlier one)
//   --simulated-address=N               0..0xFFFF, "0x" hex or decimal; not with --card=ports
//   --help, -h
CardOptionsResult ParseCardOptions(int argc, const char* const* argv);

}  // namespace sorvenna
