// sorvenna-run's command line and the settings it makes of the file: which
// method runs, how many cycles, which work mode, and the lines it refuses.
#include "sorvenna_run/runner_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvenna_run/run_plan.h"
#include "support/case_name.h"

namespace sorvenna::runner {
namespace {

// Puts the program's name in front, as argv has it, so that a test lists only what a user types
// after it.
ParsedRunnerOptions Parse(const std::vector<std::string>& arguments) {
  std::vector<std::string> line{"sorvenna-run"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return ParseRunnerOptions(line);
}

// Mixes the two spellings of a value, "--slot 3" and "--cycles=7", on one line with a flag that
// takes none and the file as the one bare argument. The note holds a comma and a space and must
// come through unchanged.
TEST(RunnerOptions, TakeEveryOptionInEitherFormAndTheFile) {
  const ParsedRunnerOptions parsed =
      Parse({"--slot", "3", "--card=simulated", "--simulated-address=0x228", "--work=precision", "--cycles=7",
             "--record", "runs", "--note=a, b", "--json", "rig.ini"});
  // An assertion, since the next line dereferences the options; on failure the parser's own text
  // is printed.
  ASSERT_TRUE(parsed.options.has_value()) << parsed.output;
  const RunnerOptions& options = *parsed.options;
  EXPECT_EQ(options.slot, 3);
  EXPECT_EQ(options.card.simulatedAddress, 0x228);
  EXPECT_EQ(options.precision, true);
  EXPECT_EQ(options.cycles, 7);
  EXPECT_EQ(options.record, std::filesystem::path("runs"));
  EXPECT_EQ(options.note, "a, b");
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.settingsFile, "rig.ini");
}

// An empty line is valid. It leaves slot, method, precision and cycles unset, and PlanRun then
// takes them from the settings, as the plan case with no arguments shows below.
TEST(RunnerOptions, WithoutAnyRunTheFilesCurrentMethodOfSorvennaIniOnTheSimulatedCard) {
  const ParsedRunnerOptions parsed = Parse({});
  ASSERT_TRUE(parsed.options.has_value());
  EXPECT_EQ(parsed.options->settingsFile, "sorvenna.ini");
  EXPECT_EQ(parsed.options->card.backend, CardSelection::Backend::Simulated);
  EXPECT_FALSE(parsed.options->slot || parsed.options->method || parsed.options->precision || parsed.options->cycles);
}

// The faulty option stands before --help on both lines, so a parser that stopped at the first
// fault would fail here. Slot 12 is out of range, as 10 already is among the refused cases.
TEST(RunnerOptions, HelpAndVersionWinOverAFaultyLine) {
  EXPECT_EQ(Parse({"--slot=12", "--help"}).exitStatus, 0);
  EXPECT_NE(Parse({"--bogus", "--help"}).output.find("Exit status:"), std::string::npos);
  // SORVENNA_VERSION is a string literal that the compiler joins to its neighbours, so the
  // expectation follows the version being built. Whatever comes after "(C) " is left open.
  EXPECT_TRUE(Parse({"--version"}).output.starts_with("sorvenna-run " SORVENNA_VERSION "\nCopyright (C) "));
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The last field is a fragment looked for in the output, not the whole message.
struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* says;
};

class RunnerOptionsRefused : public testing::TestWithParam<RefusedCase> {};

// A refusal gives no options, status 2, and both the reason and the usage text in the same output.
TEST_P(RunnerOptionsRefused, EndWithStatusTwoAndSayWhy) {
  const ParsedRunnerOptions parsed = Parse(GetParam().arguments);
  EXPECT_FALSE(parsed.options.has_value());
  EXPECT_EQ(parsed.exitStatus, 2);
  EXPECT_NE(parsed.output.find(GetParam().says), std::string::npos) << parsed.output;
  EXPECT_NE(parsed.output.find("Usage: sorvenna-run"), std::string::npos);
}

// The numbers sit at the edges: 0 cycles is too few, and 32768 is one more than a std::int16_t
// holds. Some lines are refused only for their combination: a slot with a method, or a simulated
// address with the ports card.
INSTANTIATE_TEST_SUITE_P(Lines, RunnerOptionsRefused,
                         testing::Values(RefusedCase{"SlotTen", {"--slot=10"}, "--slot must be"},
                                         RefusedCase{"SlotNotANumber", {"--slot=x"}, "--slot must be"},
                                         RefusedCase{"SlotAndMethod", {"--slot=1", "--method=A"}, "give one"},
                                         RefusedCase{"NoCycles", {"--cycles=0"}, "--cycles must be"},
                                         RefusedCase{"TooManyCycles", {"--cycles=32768"}, "--cycles must be"},
                                         RefusedCase{"UnknownWork", {"--work=fast"}, "unknown work 'fast'"},
                                         RefusedCase{"UnknownCard", {"--card=serial"}, "unknown card 'serial'"},
                                         RefusedCase{"AddressForPorts",
                                                     {"--card=ports", "--simulated-address=0x228"},
                                                     "not to --card=ports"},
                                         RefusedCase{"ValueMissing", {"--record"}, "missing value after '--record'"},
                                         RefusedCase{"JsonWithValue", {"--json=yes"}, "--json takes no value"},
                                         RefusedCase{"UnknownOption", {"--verbose"}, "unknown option '--verbose'"},
                                         RefusedCase{"TwoFiles", {"a.ini", "b.ini"}, "unexpected argument 'b.ini'"}),
                         CaseName{});

// Three methods, two of them named alike.
TSettings ThreeMethods() {
  TSettings settings = DefaultSettings();
  // The index of the last method in use, not a count: 2 puts slots 0 to 2 in use, which is why the
  // case with --slot=3 is refused.
  settings.LastMethod = 2;
  settings.CurrentMethod = 1;
  const char* names[] = {"Flush", "Dose", "Flush"};
  for (std::size_t slot = 0; slot < 3; ++slot) {
    // All three start from the default method, so they differ only in what the next two lines set.
    settings.Methods[slot] = settings.Methods[0];
    settings.Methods[slot].Name.Assign(names[slot]);
    // Slots 0, 1 and 2 get 2, 3 and 4 cycles. As the counts differ, the count found in a plan
    // tells which method it came from.
    settings.Methods[slot].CycleCount.Set(static_cast<std::int16_t>(slot + 2));
  }
  return settings;
}

struct PlanCase {
  const char* name;
  std::vector<std::string> arguments;
  int slot;    // the method made current; -1 for a refusal
  int cycles;  // its cycle count in the run
  bool precision;
};

class RunPlanOf : public testing::TestWithParam<PlanCase> {};

// Runs the parsed line straight into PlanRun, so a case covers both steps. The loaded settings are
// const and serve afterwards as the reference for what the plan must not have changed.
TEST_P(RunPlanOf, MakesTheChosenMethodCurrentInTheRunsOwnCopy) {
  const ParsedRunnerOptions parsed = Parse(GetParam().arguments);
  ASSERT_TRUE(parsed.options.has_value()) << parsed.output;
  const TSettings loaded = ThreeMethods();
  const RunPlanResult planned = PlanRun(loaded, *parsed.options);
  // A refusal has to come with a reason. There is no plan to look into, so the case's cycles and
  // precision are not read.
  if (GetParam().slot < 0) {
    EXPECT_FALSE(planned.plan.has_value());
    EXPECT_FALSE(planned.problem.empty());
    return;
  }
  ASSERT_TRUE(planned.plan.has_value()) << planned.problem;
  EXPECT_EQ(planned.plan->settings.CurrentMethod, GetParam().slot);
  EXPECT_EQ(planned.plan->settings.CurrentMethodRecord().CycleCount.Get(), GetParam().cycles);
  EXPECT_EQ(planned.plan->precision, GetParam().precision);
  // Every other method stays as read.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    // The chosen method is left out because --cycles may change it: with "--slot=0 --cycles=9"
    // slot 0 goes from 2 to 9, while slots 1 and 2 must still have 3 and 4.
    if (static_cast<int>(slot) == GetParam().slot) continue;
    EXPECT_EQ(planned.plan->settings.Methods[slot].CycleCount.Get(), loaded.Methods[slot].CycleCount.Get());
  }
}

// "Dose" names slot 1 alone and gives its 3 cycles. "Flush" names slots 0 and 2 and is refused
// instead of taking the first match, just as a name that no method has.
INSTANTIATE_TEST_SUITE_P(Choices, RunPlanOf,
                         testing::Values(PlanCase{"TheFilesCurrentMethod", {}, 1, 3, false},
                                         PlanCase{"ASlot", {"--slot=2"}, 2, 4, false},
                                         PlanCase{"ASlotNotInUse", {"--slot=3"}, -1, 0, false},
                                         PlanCase{"AName", {"--method=Dose"}, 1, 3, false},
                                         PlanCase{"ANameTwoMethodsHave", {"--method=Flush"}, -1, 0, false},
                                         PlanCase{"ANameNoMethodHas", {"--method=Rinse"}, -1, 0, false},
                                         PlanCase{"Cycles", {"--slot=0", "--cycles=9"}, 0, 9, false},
                                         PlanCase{"PrecisionWork", {"--work=precision"}, 1, 3, true}),
                         CaseName{});

}  // namespace
}  // namespace sorvenna::runner
