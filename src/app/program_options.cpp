/*
 * Turns the arguments, and the text of the user's card file where the caller hands one in, into
 * ProgramOptions or into a message with an exit status. CommandLine reads the arguments against
 * the option table; Interpret then gathers the card's values as plain text, fills gaps from the
 * file and has ParseCardSelection judge the result. A fault found on the way goes through
 * CommandLine::Refuse, and ParseProgramOptions returns the message and status held there. The file
 * itself is not opened here.
 */
#include "app/program_options.h"

#include <QProcessEnvironment>
#include <string>
#include <variant>

#include "platform/command_line.h"

namespace sorvenna {

namespace {

// This name and response-timeout are also the keys of the user's file, so renaming either option
// changes the file's format too.
const QString kCard = QStringLiteral("card");
const QString kSimulatedAddress = QStringLiteral("simulated-address");
const QString kRecord = QStringLiteral("record");
const QString kNote = QStringLiteral("note");
const QString kResponseTimeout = QStringLiteral("response-timeout");

// The limits and defaults in these texts are written out by hand; the 1000 ms, for one, does not
// follow kLongestResponseTimeoutMs.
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
      {kNote, QStringLiteral("a note for the head of every run record (with --record)"), QStringLiteral("TEXT")},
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

// What chooses the card, each value where it was given: the command line's,
// or the user file's for what the command line left open.
struct CardWords {
  // Unset means not given, which differs from given but empty: --card= still counts as a card
  // named on the command line and keeps the file's card out.
  std::optional<std::string> card, simulatedAddress, responseTimeout;
};

// The view points into the caller's string, so that string must outlive its use; a temporary here
// would leave it dangling.
std::optional<std::string_view> ViewOf(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// One line of the user's file, checked alone so that its fault names its
// line: empty, or the problem.
QString TakeUserLine(const QString& key, const QString& value, CardWords& words, bool takeCard) {
  // Tested before takeCard, so this line is refused even when the command line has already chosen
  // the card.
  if (key == kCard && value == QLatin1String("ports")) {
    return QStringLiteral("the real card is started through sorvenna-card, not from this file");
  }
  const std::string text = BytesOf(value);
  const bool card = key == kCard && takeCard;
  const bool timeout = key == kResponseTimeout;
  // A card line that the command line overrides is passed over unchecked: with --card=simulated, a
  // misspelt card in the file causes no error.
  if (!card && !timeout) return {};
  if (card && NamesModbusModule(text)) {
    const ModbusSettingsResult module = ParseModbusCard(text);
    if (const auto* problem = std::get_if<std::string>(&module)) return QString::fromStdString(*problem);
  } else if (card) {
    const CardSelectionResult alone = ParseCardSelection(text, std::nullopt);
    if (!alone.selection) return QString::fromStdString(alone.problem);
  }
  int milliseconds = 0;
  // The number serves only this check; the text is what is kept, and ParseCardSelection gets it
  // later.
  if (timeout && !ParseResponseTimeout(text, milliseconds)) {
    return QStringLiteral("the response timeout must be a whole number of milliseconds from 1 to %1, not '%2'")
        .arg(kLongestResponseTimeoutMs)
        .arg(value);
  }
  (card ? words.card : words.responseTimeout) = text;
  return {};
}

// The user's file, for what the command line left open: empty, or the
// problem with the file's name and line.
QString TakeUserFile(const UserCardFile& file, bool takeCard, CardWords& words) {
  // A later line with the same key overwrites an earlier one. Trimming each line also removes the
  // carriage return of a file with CRLF line ends.
  const QStringList lines = file.text.split(QLatin1Char('\n'));
  for (int number = 1; number <= lines.size(); ++number) {
    const QString line = lines[number - 1].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // Only the first equals sign divides the line, so card=modbus-tcp:HOST,unit=2 gives the key
    // card and the value modbus-tcp:HOST,unit=2. Without one, equals is -1 and the line keeps the
    // general problem set below.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString key = line.left(equals).trimmed();
    QString problem = QStringLiteral("not card=CARD or response-timeout=MS");
    if (equals >= 0 && (key == kCard || key == kResponseTimeout)) {
      problem = TakeUserLine(key, line.mid(equals + 1).trimmed(), words, takeCard);
    }
    // The first faulty line ends the reading. Blank lines and comments are counted too, so the
    // number matches what an editor shows.
    if (!problem.isEmpty()) return QStringLiteral("%1:%2: ").arg(file.path).arg(number) + problem;
  }
  return {};
}

std::optional<std::string> ValueOf(const CommandLine& line, const QString& name) {
  return line.IsSet(name) ? std::optional<std::string>(BytesOf(line.Value(name))) : std::nullopt;
}

// The options as read; false (with the command line's outcome) on a fault.
bool Interpret(CommandLine& line, const std::optional<UserCardFile>& userFile, ProgramOptions& options) {
  if (!line.Operands().isEmpty()) {
    return line.Refuse(QStringLiteral("unexpected argument '%1'").arg(line.Operands().first()));
  }
  // A later --card or --simulated-address overrides an earlier one.
  CardWords words{ValueOf(line, kCard), ValueOf(line, kSimulatedAddress), ValueOf(line, kResponseTimeout)};
  // A simulated address on the command line means the simulated card; the
  // file is for the start that names no card.
  if (userFile) {
    // Kept apart from the command line's words, so that the file cannot overwrite them before it
    // is decided which of its values count.
    CardWords file;
    const QString problem = TakeUserFile(*userFile, !words.card && !words.simulatedAddress, file);
    if (!problem.isEmpty()) return line.Refuse(problem);
    // file.card is set only when the command line gave neither a card nor a simulated address, so
    // nothing given there is lost.
    if (file.card) words.card = file.card;
    // The file's timeout is for the file's module, or the command line's.
    if (!words.responseTimeout && words.card && NamesModbusModule(*words.card)) {
      // With --card=simulated, a response-timeout=200 in the file is checked but dropped, instead
      // of being handed on with a card that is no module.
      words.responseTimeout = file.responseTimeout;
    }
  }
  // The values are judged together here, after the file's lines were checked only one by one.
  const CardSelectionResult selection =
      ParseCardSelection(ViewOf(words.card), ViewOf(words.simulatedAddress), ViewOf(words.responseTimeout));
  if (!selection.selection) return line.Refuse(QString::fromStdString(selection.problem));
  options.card = *selection.selection;
  if (line.IsSet(kRecord)) {
    options.recordFolder = line.Value(kRecord);
    if (options.recordFolder.isEmpty()) return line.Refuse(QStringLiteral("--record needs a folder"));
  }
  if (line.IsSet(kNote)) {
    // Relies on the --record block having run first; the order of the two options on the command
    // line does not matter.
    if (options.recordFolder.isEmpty()) return line.Refuse(QStringLiteral("--note goes with --record"));
    options.note = line.Value(kNote);
  }
  return true;
}

}  // namespace

// An unset or empty XDG_CONFIG_HOME fails the test for a leading slash as well. With
// XDG_CONFIG_HOME=conf and HOME=/home/lab the result is /home/lab/.config/sorvenna/card.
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

// main calls this once without the file, to learn whether the ports are needed, and again if it
// has read one. Each call starts from a new CommandLine and new options, so nothing carries over,
// and the second may refuse what the first accepted.
ProgramOptionsResult ParseProgramOptions(const QStringList& arguments, const std::optional<UserCardFile>& userFile) {
  CommandLine line(Text(), OptionTable());
  ProgramOptions options;
  // Options filled in part before a refusal are discarded.
  if (line.Parse(arguments) && Interpret(line, userFile, options)) return {options, 0, {}};
  return {std::nullopt, line.ExitStatus(), line.Message()};
}

}  // namespace sorvenna
