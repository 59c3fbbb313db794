/*
 * Turns the command line into either a set of card options or a text to print with an exit status.
 * ParseCardOptions takes the arguments in order and returns at the first one it refuses or at a
 * help request, so whatever follows is not looked at. The one rule that involves two options is
 * checked after the loop.
 */
#include "card/card_options.h"

#include <charconv>
#include <string_view>

namespace sorvenna {

namespace {

constexpr std::string_view kUsage = "usage: sorvenna [--card=simulated|ports] [--simulated-address=ADDRESS] [--help]\n";

constexpr std::string_view kHelp =
    "\n"
    "Runs timed switching programs on four valves through the LPQ-716 interface card.\n"
    "\n"
    "  --card=simulated          drive a card simulated in the program (the default)\n"
    "  --card=ports              drive the real card through the PC's I/O ports; needs\n"
    "                            sudo setcap cap_sys_rawio+ep <path to sorvenna>\n"
    "  --simulated-address=ADDR  the simulated card's base port (default 0x220):\n"
    "                            hexadecimal after 0x, or decimal, 0 to 0xFFFF\n"
    "  -h, --help                show this text and end\n";

constexpr std::string_view kCardOption = "--card=";
constexpr std::string_view kAddressOption = "--simulated-address=";

// Status 2 with no options makes the caller print the reason and the usage line to standard error
// and end.
CardOptionsResult Refuse(std::string_view why) {
  return {std::nullopt, 2, "sorvenna: " + std::string(why) + "\n" + std::string(kUsage)};
}

// The prefix alone selects the base: 0x220 is port 544, while 220 is port 220.
std::optional<std::uint16_t> ParsePortNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // The whole text must be digits of the base and fit in 16 bits: 0x22G stops at the G, a bare 0x
  // leaves no digits, and 0x10000 is one too large, so all three are refused.
  if (error != std::errc{} || stop != end || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

CardOptionsResult ParseCardOptions(int argc, const char* const* argv) {
  CardOptions options;
  bool addressGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      return {std::nullopt, 0, std::string(kUsage) + std::string(kHelp)};
    }
    if (argument.starts_with(kCardOption)) {
      const std::string_view name = argument.substr(kCardOption.size());
      if (name == "simulated") {
        options.backend = CardOptions::Backend::Simulated;
      } else if (name == "ports") {
        options.backend = CardOptions::Backend::Ports;
      } else {
        return Refuse("unknown card '" + std::string(name) + "' (use simulated or ports)");
      }
    } else if (argument.starts_with(kAddressOption)) {
      const auto address = ParsePortNumber(argument.substr(kAddressOption.size()));
      if (!address) return Refuse("the simulated address must be a port number from 0 to 0xFFFF");
      options.simulatedAddress = *address;
      addressGiven = true;
    } else {
      return Refuse("unknown argument '" + std::string(argument) + "'");
    }
  }
  // Waiting for the end makes the order of the options irrelevant and lets the last --card decide:
  // --card=ports followed by --card=simulated may carry an address.
  if (addressGiven && options.backend == CardOptions::Backend::Ports) {
    return Refuse("--simulated-address applies to the simulated card, not to --card=ports");
  }
  return {options, 0, {}};
}

}  // namespace sorvenna
