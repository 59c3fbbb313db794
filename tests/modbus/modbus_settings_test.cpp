// A module chosen on the command line or in the user's card file: the
// defaults, every setting, and the values refused with the option named.
#include <gtest/gtest.h>

#include <variant>

#include "app/program_options.h"
#include "card/modbus_settings.h"
#include "support/case_name.h"

namespace sorvenna {
namespace {

using Transport = ModbusSettings::Transport;

// One accepted card text and what it must parse into. The fields a transport does not use are
// still given, at their defaults: the RTU rows expect port 502, and the TCP rows 9600 baud, parity
// N and one stop bit.
struct ModuleCase {
  const char* name;
  const char* card;
  Transport transport;
  const char* place;  // host or device
  int port, baud;
  char parity;
  int stopBits, unit, firstCoil;
  const char* description;
};

class ModuleCards : public testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleCards, ReadWithTheirDefaults) {
  const ModuleCase& c = GetParam();
  const ModbusSettingsResult result = ParseModbusCard(c.card);
  // Stops the test before std::get below, which throws if the result holds the message instead.
  // The message is fetched only when the assertion fails, the one time the variant holds it.
  ASSERT_TRUE(std::holds_alternative<ModbusSettings>(result)) << std::get<std::string>(result);
  const auto& settings = std::get<ModbusSettings>(result);
  EXPECT_EQ(settings.transport, c.transport);
  // Only the place the row's transport uses is compared; the other string goes unchecked.
  EXPECT_EQ(c.transport == Transport::Tcp ? settings.host : settings.device, c.place);
  EXPECT_EQ(settings.port, c.port);
  EXPECT_EQ(settings.baud, c.baud);
  EXPECT_EQ(settings.parity, c.parity);
  EXPECT_EQ(settings.stopBits, c.stopBits);
  EXPECT_EQ(settings.unit, c.unit);
  EXPECT_EQ(settings.firstCoil, c.firstCoil);
  // No card text here sets a timeout, so each row must come out with the default.
  EXPECT_EQ(settings.responseTimeoutMs, 50);
  EXPECT_EQ(ModuleDescription(settings), c.description);
}

// The rows reach the edges of the ranges: unit 0 and 255 over TCP, 247 over RTU, and coil 65532,
// the highest first coil accepted.
INSTANTIATE_TEST_SUITE_P(
    Cards, ModuleCards,
    testing::Values(
        ModuleCase{"TcpHostAlone", "modbus-tcp:192.0.2.7", Transport::Tcp, "192.0.2.7", 502, 9600, 'N', 1, 1, 0,
                   "modbus-tcp:192.0.2.7:502,unit=1,coil=0 response timeout 50 ms"},
        ModuleCase{"TcpEverything", "modbus-tcp:relays.lab:1502,unit=0,coil=16", Transport::Tcp, "relays.lab", 1502,
                   9600, 'N', 1, 0, 16, "modbus-tcp:relays.lab:1502,unit=0,coil=16 response timeout 50 ms"},
        ModuleCase{"TcpSettingsInAnyOrder", "modbus-tcp:10.0.0.5,coil=65532,unit=255", Transport::Tcp, "10.0.0.5", 502,
                   9600, 'N', 1, 255, 65532, "modbus-tcp:10.0.0.5:502,unit=255,coil=65532 response timeout 50 ms"},
        ModuleCase{"TcpIpv6", "modbus-tcp:[::1]:1502", Transport::Tcp, "::1", 1502, 9600, 'N', 1, 1, 0,
                   "modbus-tcp:[::1]:1502,unit=1,coil=0 response timeout 50 ms"},
        ModuleCase{"RtuDeviceAlone", "modbus-rtu:/dev/ttyUSB0", Transport::Rtu, "/dev/ttyUSB0", 502, 9600, 'N', 1, 1, 0,
                   "modbus-rtu:/dev/ttyUSB0,baud=9600,parity=N,stop=1,unit=1,coil=0 response timeout 50 ms"},
        ModuleCase{"RtuEverything", "modbus-rtu:/dev/ttyS1,baud=115200,parity=E,stop=2,unit=247,coil=8", Transport::Rtu,
                   "/dev/ttyS1", 502, 115200, 'E', 2, 247, 8,
                   "modbus-rtu:/dev/ttyS1,baud=115200,parity=E,stop=2,unit=247,coil=8 response timeout 50 ms"}),
    CaseName());

// The problem is the whole message, compared exactly, so a change of wording in the parser has to
// be made here as well.
struct RefusedCase {
  const char* name;
  const char* card;
  const char* problem;
};

class RefusedCards : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCards, SayWhatIsWrong) {
  const ModbusSettingsResult result = ParseModbusCard(GetParam().card);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), GetParam().problem);
}

// The limits depend on the transport: unit 0 is accepted over TCP but refused over RTU, and baud
// is not a setting of TCP at all. A write covers four coils, so 65532 takes 65532 to 65535, while
// 65533 would need coil 65536, beyond a 16-bit address. A colon with no port after it, or a comma
// with no setting after it, is refused rather than ignored.
INSTANTIATE_TEST_SUITE_P(
    Cards, RefusedCards,
    testing::Values(
        RefusedCase{"NoHost", "modbus-tcp:", "modbus-tcp: needs the module's host name or address"},
        RefusedCase{"PortZero", "modbus-tcp:h:0", "the port must be a whole number from 1 to 65535, not '0'"},
        RefusedCase{"PortEmpty", "modbus-tcp:h:", "the port must be a whole number from 1 to 65535, not ''"},
        RefusedCase{"BareIpv6", "modbus-tcp:fe80::1", "an IPv6 address goes in brackets, as [fe80::1]:502"},
        RefusedCase{"UnitTooHigh", "modbus-tcp:h,unit=256", "unit must be a whole number from 0 to 255, not '256'"},
        RefusedCase{"RtuBroadcastUnit", "modbus-rtu:/dev/ttyS0,unit=0",
                    "unit must be a whole number from 1 to 247, not '0'"},
        RefusedCase{"CoilLeavesNoRoom", "modbus-tcp:h,coil=65533",
                    "coil must be a whole number from 0 to 65532, not '65533'"},
        RefusedCase{"NegativeCoil", "modbus-tcp:h,coil=-1", "coil must be a whole number from 0 to 65532, not '-1'"},
        RefusedCase{"OddBaud", "modbus-rtu:/dev/ttyS0,baud=9601",
                    "baud must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, "
                    "500000, 921600, 1000000, not '9601'"},
        RefusedCase{"Parity", "modbus-rtu:/dev/ttyS0,parity=X", "parity must be N, E or O, not 'X'"},
        RefusedCase{"Stop", "modbus-rtu:/dev/ttyS0,stop=3", "stop must be 1 or 2, not '3'"},
        RefusedCase{"BaudOverTcp", "modbus-tcp:h,baud=9600", "unknown setting 'baud' (modbus-tcp takes unit and coil)"},
        RefusedCase{"NoEquals", "modbus-tcp:h,unit", "a setting is written name=value, not 'unit'"},
        RefusedCase{"TrailingComma", "modbus-tcp:h,", "a setting is written name=value, not ''"},
        RefusedCase{"NoDevice", "modbus-rtu:,baud=9600", "modbus-rtu: needs the serial line, as /dev/ttyUSB0"}),
    CaseName());

// Puts the program's name in front, as in a real argument list, so the cases give only what
// follows it.
ProgramOptionsResult Parse(const QStringList& arguments, const QString& file = {}) {
  std::optional<UserCardFile> userFile;
  // A null string means no file at all, while an empty one that is not null would still be passed
  // on as a file without lines. The path is the one the messages about the file must show.
  if (!file.isNull()) userFile = UserCardFile{QStringLiteral("/home/op/.config/sorvenna/card"), file};
  return ParseProgramOptions(QStringList{QStringLiteral("sorvenna")} + arguments, userFile);
}

TEST(ModuleOptions, TheCommandLineWinsOverTheUsersFile) {
  const QString file =
      QStringLiteral("# the bench's relay board\ncard=modbus-tcp:192.0.2.7,unit=3\n\nresponse-timeout=80\n");
  struct Case {
    QStringList arguments;
    CardSelection::Backend card;
    int unit, timeout;
  };
  // The last row names no card: --simulated-address alone is enough to put the simulated card in
  // place of the file's module.
  for (const Case& c : {Case{{}, CardSelection::Backend::ModbusTcp, 3, 80},
                        Case{{"--response-timeout=20"}, CardSelection::Backend::ModbusTcp, 3, 20},
                        Case{{"--card=modbus-tcp:192.0.2.8"}, CardSelection::Backend::ModbusTcp, 1, 80},
                        Case{{"--card=simulated"}, CardSelection::Backend::Simulated, 1, 80},
                        Case{{"--simulated-address=0x240"}, CardSelection::Backend::Simulated, 1, 80}}) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramOptionsResult result = Parse(c.arguments, file);
    // Guards the dereferences below; a failure ends the whole test, so the rows after it do not
    // run.
    ASSERT_TRUE(result.options.has_value()) << result.output.toStdString();
    EXPECT_EQ(result.options->card.backend, c.card);
    // The unit and timeout in the simulated rows are fillers and are not compared.
    if (c.card != CardSelection::Backend::ModbusTcp) continue;
    EXPECT_EQ(result.options->card.module.unit, c.unit);
    EXPECT_EQ(result.options->card.module.responseTimeoutMs, c.timeout);
  }
}

// A bad value from the command line is reported under its option, one from the file under the
// file's path and line number.
TEST(ModuleOptions, BadValuesEndWithStatusTwoNamingTheOptionOrTheLine) {
  struct Case {
    QStringList arguments;
    QString file;
    const char* firstLine;
  };
  for (const Case& c : {
           Case{{"--card=modbus-tcp:h,unit=300"},
                {},
                "sorvenna: --card: unit must be a whole number from 0 to 255, not '300'"},
           Case{{"--card=modbus-tcp:h", "--response-timeout=0"},
                {},
                "sorvenna: --response-timeout: the response timeout must be a whole number of milliseconds from 1 to "
                "1000, not '0'"},
           Case{{"--card=simulated", "--response-timeout=20"},
                {},
                "sorvenna: --response-timeout applies to a Modbus module (--card=modbus-tcp:... or "
                "--card=modbus-rtu:...)"},
           Case{{"--card=modbus-tcp:h", "--simulated-address=0x240"},
                {},
                "sorvenna: --simulated-address applies to the simulated card, not to a Modbus module"},
           Case{{},
                QStringLiteral("card=modbus-rtu:/dev/ttyS0,parity=Q\n"),
                "sorvenna: /home/op/.config/sorvenna/card:1: parity must be N, E or O, not 'Q'"},
           Case{{},
                QStringLiteral("# ports, please\ncard=ports\n"),
                "sorvenna: /home/op/.config/sorvenna/card:2: the real card is started through sorvenna-card, not "
                "from this file"},
           Case{{},
                QStringLiteral("modbus-tcp:h\n"),
                "sorvenna: /home/op/.config/sorvenna/card:1: not card=CARD or response-timeout=MS"},
       }) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramOptionsResult result = Parse(c.arguments, c.file);
    EXPECT_FALSE(result.options.has_value());
    EXPECT_EQ(result.exitStatus, 2);
    // Only the first line is compared, so more text may follow it. Splitting gives at least one
    // piece even for empty output, so front() has something to return.
    EXPECT_EQ(result.output.split('\n').front().toStdString(), c.firstLine);
  }
}

}  // namespace
}  // namespace sorvenna
