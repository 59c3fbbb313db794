#include "app/program_options.h"

#include <QProcessEnvironment>
#include <string>
#include <variant>

#include "card/port_number.h"
#include "platform/command_line.h"

namespace sorvenna {

namespace {

const QString kCard = QStringLiteral("card");
const QString kSimulatedAddress = QStringLiteral("simulated-address");
const QString kRecord = QStringLiteral("record");
const QString kResponseTimeout = QStringLiteral("response-timeout");

QList<QCommandLineOption> OptionTable() {
  return {
      {kCard,
       QStringLiteral("the card to drive: simulated, a card simulated in the\n"
                      "program (the default), or ports, the real card through the\n"
                      "PC's I/O ports, which takes CAP_SYS_RAWIO: start it as\n"
                      "sorvenna-card, the launcher that holds the capability, takes\n"
                      "the card's ports and starts the window without it; or four\n"
                      "relays (coils K to K+3) of a Modbus module as the valves:\n"
                      "modbus-tcp:HOST[:PORT][,unit=N][,coil=K] or\n"
                      "modbus-rtu:DEVICE[,baud=B][,parity=N|E|O]\n"
                      "  [,stop=1|2][,unit=N][,coil=K]\n"
                      "(port 502, unit 1, coil 0, 9600 baud 8N1 unless given)"),
       QStringLiteral("CARD")},
      {kSimulatedAddress,
       QStringLiteral("the simulated card's base port (default 0x220):\n"
                      "hexadecimal after 0x, or decimal, 0 to 0xFFFF"),
       QStringLiteral("ADDRESS")},
      {kResponseTimeout,
       QStringLiteral("how long a Modbus module has to answer each request, in\n"
                      "milliseconds, 1 to 1000 (default 50)"),
       QStringLiteral("MS")},
      {kRecord,
       QStringLiteral("write a record of every run into FOLDER, an existing folder:\n"
                      "what was planned and when each valve really switched"),
       QStringLiteral("FOLDER")},
  };
}

ProgramText Text() {
  return {QStringLiteral("sorvenna"),
          {QStringLiteral("[OPTION]...")},
          QStringLiteral("Runs timed switching programs on four valves through the LPQ-716 interface\n"
                         "card, or on four relays of a Modbus module. The methods are kept in\n"
                         "sorvenna.ini in the directory it starts in. Where the command line names\n"
                         "no card, the lines card=CARD and response-timeout=MS of\n"
                         "$XDG_CONFIG_HOME/sorvenna/card (~/.config/sorvenna/card) are taken.")};
}

// A --card value into the options; empty, or what is wrong with it.
QString TakeCard(const QString& name, ProgramOptions& options) {
  if (name == QLatin1String("ports")) {
    options.card = ProgramOptions::Card::Ports;
  } else if (name == QLatin1String("simulated")) {
    options.card = ProgramOptions::Card::Simulated;
  } else if (NamesModbusModule(BytesOf(name))) {
    const ModbusSettingsResult module = ParseModbusCard(BytesOf(name));
    if (const auto* problem = std::get_if<std::string>(&module)) return QString::fromStdString(*problem);
    const int timeout = options.module.responseTimeoutMs;
    options.module = std::get<ModbusSettings>(module);
    options.module.responseTimeoutMs = timeout;
    options.card = ProgramOptions::Card::Modbus;
  } else {
    return QStringLiteral("unknown card '%1' (use simulated, ports, modbus-tcp:HOST or modbus-rtu:DEVICE)").arg(name);
  }
  return {};
}

QString TakeResponseTimeout(const QString& text, ProgramOptions& options) {
  if (ParseResponseTimeout(text.toStdString(), options.module.responseTimeoutMs)) return {};
  return QStringLiteral("the response timeout must be a whole number of milliseconds from 1 to %1, not '%2'")
      .arg(kLongestResponseTimeoutMs)
      .arg(text);
}

// The user's file, for what the command line left open: empty, or the
// problem with the file's name and line.
QString TakeUserFile(const UserCardFile& file, bool takeCard, bool takeTimeout, ProgramOptions& options) {
  const QStringList lines = file.text.split(QLatin1Char('\n'));
  for (int number = 1; number <= lines.size(); ++number) {
    const QString line = lines[number - 1].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QString where = QStringLiteral("%1:%2: ").arg(file.path).arg(number);
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    QString problem;
    if (equals < 0 || (key != kCard && key != kResponseTimeout)) {
      problem = QStringLiteral("not card=CARD or response-timeout=MS");
    } else if (key == kCard && value == QLatin1String("ports")) {
      problem = QStringLiteral("the real card is started through sorvenna-card, not from this file");
    } else if (key == kCard && takeCard) {
      problem = TakeCard(value, options);
    } else if (key == kResponseTimeout && takeTimeout) {
      problem = TakeResponseTimeout(value, options);
    }
    if (!problem.isEmpty()) return where + problem;
  }
  return {};
}

// The options as read; false (with the command line's outcome) on a fault.
bool Interpret(CommandLine& line, const std::optional<UserCardFile>& userFile, ProgramOptions& options) {
  if (!line.Operands().isEmpty()) {
    return line.Refuse(QStringLiteral("unexpected argument '%1'").arg(line.Operands().first()));
  }
  // A later --card or --simulated-address overrides an earlier one.
  if (line.IsSet(kResponseTimeout)) {
    const QString problem = TakeResponseTimeout(line.Value(kResponseTimeout), options);
    if (!problem.isEmpty()) return line.Refuse(QStringLiteral("--response-timeout: ") + problem);
  }
  if (line.IsSet(kCard)) {
    const QString problem = TakeCard(line.Value(kCard), options);
    if (!problem.isEmpty()) return line.Refuse(QStringLiteral("--card: ") + problem);
  }
  // A simulated address on the command line means the simulated card; the
  // file is for the start that names no card.
  const bool cardNamed = line.IsSet(kCard) || line.IsSet(kSimulatedAddress);
  if (userFile) {
    const QString problem = TakeUserFile(*userFile, !cardNamed, !line.IsSet(kResponseTimeout), options);
    if (!problem.isEmpty()) return line.Refuse(problem);
  }
  if (line.IsSet(kResponseTimeout) && options.card != ProgramOptions::Card::Modbus) {
    return line.Refuse(
        QStringLiteral("--response-timeout applies to a Modbus module (--card=modbus-tcp:... or "
                       "--card=modbus-rtu:...)"));
  }
  if (line.IsSet(kSimulatedAddress)) {
    const auto address = ParsePortNumber(line.Value(kSimulatedAddress).toStdString());
    if (!address) return line.Refuse(QStringLiteral("the simulated address must be a port number from 0 to 0xFFFF"));
    if (options.card == ProgramOptions::Card::Ports) {
      return line.Refuse(QStringLiteral("--simulated-address applies to the simulated card, not to --card=ports"));
    }
    if (options.card == ProgramOptions::Card::Modbus) {
      return line.Refuse(QStringLiteral("--simulated-address applies to the simulated card, not to a Modbus module"));
    }
    options.simulatedAddress = *address;
  }
  if (line.IsSet(kRecord)) {
    options.recordFolder = line.Value(kRecord);
    if (options.recordFolder.isEmpty()) return line.Refuse(QStringLiteral("--record needs a folder"));
  }
  return true;
}

}  // namespace

QString UserCardFilePath() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QString folder = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
  // Relative values are to be ignored, as the XDG base directories say.
  if (!folder.startsWith(QLatin1Char('/'))) {
    const QString home = environment.value(QStringLiteral("HOME"));
    if (home.isEmpty()) return {};
    folder = home + QStringLiteral("/.config");
  }
  return folder + QStringLiteral("/sorvenna/card");
}

ProgramOptionsResult ParseProgramOptions(const QStringList& arguments, const std::optional<UserCardFile>& userFile) {
  CommandLine line(Text(), OptionTable());
  ProgramOptions options;
  if (line.Parse(arguments) && Interpret(line, userFile, options)) return {options, 0, {}};
  return {std::nullopt, line.ExitStatus(), line.Message()};
}

}  // namespace sorvenna
