// The sequencer's command line: which card it drives, and the lines it
// refuses, each named with the usage and status 2.
#include "app/program_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/case_name.h"

namespace sorvenna {
namespace {

// Runs the command line parser on argument lists held in memory and checks what it hands back: the
// options, the exit status and the text to print. Parse puts the program's name in front, so the
// cases list only what follows it. A line that runs gives options, status 0 and no text; a refused
// line gives no options and status 2; help and version give no options but status 0. Two tables
// feed the accepted and the refused lines to one test body each, and no state is shared between
// cases.
ProgramOptionsResult Parse(const QStringList& arguments) {
  return ParseProgramOptions(QStringList{QStringLiteral("sorvenna")} + arguments);
}

using Card = CardSelection::Backend;

struct RunCase {
  const char* name;
  QStringList arguments;
  Card card;
  // Compared in every case, so a line that gives no address must list the default 0x220 here, even
  // when it chooses the ports.
  std::uint16_t simulatedAddress;
};

class OptionsThatRun : public testing::TestWithParam<RunCase> {};

TEST_P(OptionsThatRun, ChooseTheCard) {
  const ProgramOptionsResult result = Parse(GetParam().arguments);
  // Stops the case before the lines below read through an empty optional, and shows the parser's
  // own message as the reason.
  ASSERT_TRUE(result.options.has_value()) << result.output.toStdString();
  EXPECT_EQ(result.options->card.backend, GetParam().card);
  EXPECT_EQ(result.options->card.simulatedAddress, GetParam().simulatedAddress);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.output.isEmpty());
}

// Hexadecimal and decimal must meet at the same number: 0x240 is 2*256 + 4*16 = 576. The highest
// address, 65535 or 0xFFFF, just fills the 16-bit field. When an option is repeated the last one
// counts, so an address is accepted after --card=ports as long as a later --card=simulated
// replaces it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsThatRun,
    testing::Values(
        RunCase{"Nothing", {}, Card::Simulated, 0x220}, RunCase{"Ports", {"--card=ports"}, Card::Ports, 0x220},
        RunCase{"PortsAsTwoWords", {"--card", "ports"}, Card::Ports, 0x220},
        RunCase{"Simulated", {"--card=simulated"}, Card::Simulated, 0x220},
        RunCase{"HexAddress", {"--simulated-address=0x240"}, Card::Simulated, 0x240},
        RunCase{"HexAddressAsTwoWords", {"--simulated-address", "0x240"}, Card::Simulated, 0x240},
        RunCase{"UpperCaseHexAddress", {"--simulated-address=0X2a8"}, Card::Simulated, 0x2A8},
        RunCase{"DecimalAddress", {"--simulated-address=576"}, Card::Simulated, 0x240},
        RunCase{"AddressZero", {"--simulated-address=0"}, Card::Simulated, 0},
        RunCase{"HighestHexAddress", {"--simulated-address=0xFFFF"}, Card::Simulated, 0xFFFF},
        RunCase{"HighestDecimalAddress", {"--simulated-address=65535"}, Card::Simulated, 0xFFFF},
        RunCase{"AddressBeforeCard", {"--simulated-address=0x0300", "--card=simulated"}, Card::Simulated, 0x300},
        RunCase{"LaterCardWins", {"--card=simulated", "--card=ports"}, Card::Ports, 0x220},
        RunCase{"SimulatedAfterPorts",
                {"--card=ports", "--card=simulated", "--simulated-address=0x288"},
                Card::Simulated,
                0x288},
        RunCase{
            "LaterAddressWins", {"--simulated-address=0x240", "--simulated-address=0x248"}, Card::Simulated, 0x248}),
    CaseName());

struct RefusedCase {
  const char* name;
  QStringList arguments;
  const char* named;  // what the first line must name
};

class OptionsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(OptionsRefused, EndWithStatusTwoAndTheUsage) {
  const ProgramOptionsResult result = Parse(GetParam().arguments);
  EXPECT_FALSE(result.options.has_value());
  EXPECT_EQ(result.exitStatus, 2);
  const QStringList lines = result.output.split('\n');
  // Three lines that each end in a newline split into four pieces, the last one empty. The count
  // also guards the indexes used below.
  ASSERT_EQ(lines.size(), 4) << result.output.toStdString();
  EXPECT_TRUE(lines[0].startsWith("sorvenna: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(GetParam().named)) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "Usage: sorvenna [OPTION]...");
  EXPECT_EQ(lines[2], "Try 'sorvenna --help' for more.");
}

// A bad address must be answered with the upper limit, so those cases look for 0xFFFF and not for
// the text typed. 65536 is one past that limit, and the twenty nines overflow even 64 bits, so a
// wrapped value must not slip through. An address together with the ports is refused in either
// order. After "--" an option counts as an operand, and operands are refused.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsRefused,
    testing::Values(
        RefusedCase{"UnknownCard", {"--card=serial"}, "'serial'"}, RefusedCase{"EmptyCard", {"--card="}, "''"},
        RefusedCase{"CardWithoutValue", {"--card"}, "'--card'"},
        RefusedCase{"UnknownOption", {"--verbose"}, "unknown option '--verbose'"},
        RefusedCase{"UnknownShortOption", {"-v"}, "unknown option '-v'"}, RefusedCase{"Operand", {"0x240"}, "'0x240'"},
        RefusedCase{"EmptyOperand", {"--card=ports", ""}, "''"},
        RefusedCase{"OptionAfterDoubleDash", {"--", "--card=ports"}, "'--card=ports'"},
        RefusedCase{"AddressTooHighHex", {"--simulated-address=0x10000"}, "0xFFFF"},
        RefusedCase{"AddressTooHighDecimal", {"--simulated-address=65536"}, "0xFFFF"},
        RefusedCase{"NegativeAddress", {"--simulated-address=-1"}, "0xFFFF"},
        RefusedCase{"SignedAddress", {"--simulated-address=+5"}, "0xFFFF"},
        RefusedCase{"EmptyAddress", {"--simulated-address="}, "0xFFFF"},
        RefusedCase{"BareHexPrefix", {"--simulated-address=0x"}, "0xFFFF"},
        RefusedCase{"PascalHex", {"--simulated-address=$240"}, "0xFFFF"},
        RefusedCase{"NotAHexDigit", {"--simulated-address=0x24G"}, "0xFFFF"},
        RefusedCase{"BlankInAddress", {"--simulated-address= 576"}, "0xFFFF"},
        RefusedCase{"HugeAddress", {"--simulated-address=99999999999999999999"}, "0xFFFF"},
        RefusedCase{"AddressThenPorts", {"--simulated-address=0x240", "--card=ports"}, "--card=ports"},
        RefusedCase{"PortsThenAddress", {"--card=ports", "--simulated-address=0x240"}, "--card=ports"},
        RefusedCase{"EmptyRecordFolder", {"--record="}, "--record needs a folder"},
        RefusedCase{"RecordWithoutFolder", {"--record"}, "'--record'"},
        RefusedCase{"NoteWithoutRecord", {"--note=batch 7"}, "--note goes with --record"},
        RefusedCase{"HelpWithAValue", {"--help=1"}, "option '--help' takes no value"},
        RefusedCase{"VersionWithAValue", {"--card=ports", "--version="}, "option '--version' takes no value"}),
    CaseName());

// Only the text of the folder is compared here; that it must exist is tested on the running
// program, which ends with status 2 for a missing one.
TEST(ProgramOptionsRecord, TheFolderIsTakenAsGivenAndNoneWithoutTheOption) {
  EXPECT_TRUE(Parse({}).options->recordFolder.isEmpty());
  EXPECT_TRUE(Parse({"--card=ports"}).options->recordFolder.isEmpty());
  // The blank inside the value must neither split nor shorten it.
  const ProgramOptionsResult given = Parse({"--record=runs/lab 2", "--card=ports"});
  ASSERT_TRUE(given.options.has_value()) << given.output.toStdString();
  EXPECT_EQ(given.options->recordFolder, "runs/lab 2");
  EXPECT_EQ(given.options->card.backend, Card::Ports);
  EXPECT_EQ(Parse({"--record", "a"}).options->recordFolder, "a");
  EXPECT_TRUE(given.options->note.isEmpty());
  // The note stands before the --record it depends on, so that rule can only be judged once the
  // whole line is read. Comma and quotes come through unchanged.
  EXPECT_EQ(Parse({"--note=batch 7, \"hot\"", "--record=a"}).options->note, "batch 7, \"hot\"");
}

// --help and --version answer wherever they stand, whatever else the line holds.
TEST(ProgramOptionsHelp, PrintsTheUsageAndEveryOptionAndEndsWell) {
  // The first element spells out its type because the list's element type cannot be deduced from
  // nested braces alone.
  for (const QStringList& arguments :
       {QStringList{"--help"}, {"-h"}, {"--card=ports", "--help"}, {"--help", "--bogus"}, {"--bogus", "-h"}}) {
    const ProgramOptionsResult result = Parse(arguments);
    EXPECT_FALSE(result.options.has_value());
    // Missing options only mean that the program should not go on; the status tells help, 0, from
    // a refusal, 2.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.startsWith("Usage: sorvenna [OPTION]...\n")) << result.output.toStdString();
    for (const char* option :
         {"--card=CARD", "--simulated-address=ADDRESS", "--record=FOLDER", "--note=TEXT", "-h, --help", "--version",
          "CAP_SYS_RAWIO", "sorvenna-card", "modbus-tcp:HOST", "modbus-rtu:DEVICE", "--response-timeout=MS"}) {
      EXPECT_TRUE(result.output.contains(option)) << option;
    }
    // Long descriptions are broken between words for an 80-column terminal.
    for (const QString& line : result.output.split('\n')) EXPECT_LE(line.size(), 79) << line.toStdString();
  }
}

TEST(ProgramOptionsVersion, PrintsTheBuildsVersionAndEndsWell) {
  // --card=serial alone is refused with status 2, yet next to --version it must not spoil the
  // answer.
  for (const QStringList& arguments : {QStringList{"--version"}, {"--card=serial", "--version"}}) {
    const ProgramOptionsResult result = Parse(arguments);
    EXPECT_FALSE(result.options.has_value());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("sorvenna " SORVENNA_VERSION "\nCopyright (C) ")))
        << result.output.toStdString();
  }
}

}  // namespace
}  // namespace sorvenna
