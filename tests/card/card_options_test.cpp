/*
 * Checks how command line arguments become a card choice. Parse hands a list of arguments to
 * ParseCardOptions, and the tests cover its three outcomes: options with status 0 and no output, a
 * refusal with status 2 and an error line above the usage line, and help with status 0 and no
 * options. The tables also pin down what repeated, conflicting and misplaced arguments do.
 */
#include "card/card_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvenna {
namespace {

// Puts a program name in front, since argument parsing starts after argv[0]; the cases list only
// what a user would type. An empty list therefore still gives an argc of 1.
CardOptionsResult Parse(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv{"sorvenna"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return ParseCardOptions(static_cast<int>(argv.size()), argv.data());
}

using Backend = CardOptions::Backend;

struct RunCase {
  std::vector<const char*> arguments;
  Backend backend;
  // Also filled in for the ports backend, where it must keep the default of 0x220.
  std::uint16_t simulatedAddress;
};

class OptionsThatRun : public testing::TestWithParam<RunCase> {};

TEST_P(OptionsThatRun, ChooseTheCard) {
  const CardOptionsResult result = Parse(GetParam().arguments);
  // Stops the test here on a refusal, because the next lines dereference the optional; the output
  // then explains the failure.
  ASSERT_TRUE(result.options.has_value()) << result.output;
  EXPECT_EQ(result.options->backend, GetParam().backend);
  EXPECT_EQ(result.options->simulatedAddress, GetParam().simulatedAddress);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.output.empty());
}

// Addresses may be decimal or hex, with either case of prefix and digits: 576 is 2 * 256 + 4 * 16,
// so 0x240. Both ends of the 16-bit range, 0 and 0xFFFF, are accepted. When an option is repeated
// the last one wins, so ports followed by simulated may still take a simulated address.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsThatRun,
    testing::Values(RunCase{{}, Backend::Simulated, 0x220}, RunCase{{"--card=ports"}, Backend::Ports, 0x220},
                    RunCase{{"--card=simulated"}, Backend::Simulated, 0x220},
                    RunCase{{"--simulated-address=0x240"}, Backend::Simulated, 0x240},
                    RunCase{{"--simulated-address=0X2a8"}, Backend::Simulated, 0x2A8},
                    RunCase{{"--simulated-address=576"}, Backend::Simulated, 0x240},
                    RunCase{{"--simulated-address=0"}, Backend::Simulated, 0},
                    RunCase{{"--simulated-address=0xFFFF"}, Backend::Simulated, 0xFFFF},
                    RunCase{{"--simulated-address=65535"}, Backend::Simulated, 0xFFFF},
                    RunCase{{"--simulated-address=0x0300", "--card=simulated"}, Backend::Simulated, 0x300},
                    RunCase{{"--card=simulated", "--card=ports"}, Backend::Ports, 0x220},
                    RunCase{{"--card=ports", "--card=simulated", "--simulated-address=0x288"}, Backend::Simulated,
                            0x288},
                    RunCase{{"--simulated-address=0x240", "--simulated-address=0x248"}, Backend::Simulated,
                            0x248}));

struct RefusedCase {
  std::vector<const char*> arguments;
  // Matched as a substring, so the rest of the message can be reworded without touching the table.
  const char* named;  // what the first line must name
};

class OptionsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(OptionsRefused, EndWithStatusTwoAndTheUsageLine) {
  const CardOptionsResult result = Parse(GetParam().arguments);
  EXPECT_FALSE(result.options.has_value());
  EXPECT_EQ(result.exitStatus, 2);
  const std::size_t firstEnd = result.output.find('\n');
  // Needed before the substr calls, which rely on a real line end.
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_NE(result.output.substr(0, firstEnd).find(GetParam().named), std::string::npos) << result.output;
  // Compares everything after the first line, so a refusal is exactly two lines, with nothing
  // following the usage.
  EXPECT_EQ(result.output.substr(firstEnd + 1),
            "usage: sorvenna [--card=simulated|ports] [--simulated-address=ADDRESS] [--help]\n");
}

// Address errors name the limit 0xFFFF, whether the value is too large, signed, empty, padded with
// a space or not a number. The twenty-digit value would not fit in 64 bits either, so overflow
// must be refused rather than wrapped. A simulated address together with the ports card is refused
// in either order. In the last row the unknown option comes before the help request and decides
// the outcome.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsRefused,
    testing::Values(RefusedCase{{"--card=serial"}, "'serial'"}, RefusedCase{{"--card="}, "''"},
                    RefusedCase{{"--card"}, "'--card'"}, RefusedCase{{"--verbose"}, "'--verbose'"},
                    RefusedCase{{"0x240"}, "'0x240'"}, RefusedCase{{"--card=ports", ""}, "''"},
                    RefusedCase{{"--simulated-address=0x10000"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=65536"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=-1"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=+5"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address="}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=0x"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=$240"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=0x24G"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address= 576"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=99999999999999999999"}, "0xFFFF"},
                    RefusedCase{{"--simulated-address=0x240", "--card=ports"}, "--card=ports"},
                    RefusedCase{{"--card=ports", "--simulated-address=0x240"}, "--card=ports"},
                    RefusedCase{{"--card=ports", "--bogus", "--help"}, "'--bogus'"}));

TEST(CardOptionsHelp, PrintsTheUsageAndEndsWell) {
  // The last row is the counterpart of the refused "--bogus", "--help" order: help comes first
  // here, so the unknown option after it is not reported.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--help"}, {"-h"}, {"--card=ports", "--help"}, {"--help", "--bogus"}}) {
    const CardOptionsResult result = Parse(arguments);
    EXPECT_FALSE(result.options.has_value());
    EXPECT_EQ(result.exitStatus, 0);
    // The output has to begin with the usage, so no error line may precede it.
    EXPECT_TRUE(result.output.starts_with("usage: sorvenna [--card=simulated|ports]")) << result.output;
    // The full help must mention each of these, including the setcap capability text, which the
    // short usage line of a refusal leaves out.
    for (const char* option : {"--card=simulated", "--card=ports", "--simulated-address=", "--help",
                               "setcap cap_sys_rawio+ep"}) {
      EXPECT_NE(result.output.find(option), std::string::npos) << option;
    }
  }
}

}  // namespace
}  // namespace sorvenna
