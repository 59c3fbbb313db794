#include "app/program_options.h"

#include "platform/command_line.h"

namespace sorvenna {

namespace {

const QString kCard = QStringLiteral("card");
const QString kSimulatedAddress = QStringLiteral("simulated-address");
const QString kRecord = QStringLiteral("record");
const QString kNote = QStringLiteral("note");

QList<QCommandLineOption> OptionTable() {
  return {
      {kCard,
       QStringLiteral("the card to drive: simulated, a card simulated in the\n"
                      "program (the default), or ports, the real card through the\n"
                      "PC's I/O ports, which takes CAP_SYS_RAWIO: start it as\n"
                      "sorvenna-card, the launcher that holds the capability, takes\n"
                      "the card's ports and starts the window without it"),
       QStringLiteral("simulated|ports")},
      {kSimulatedAddress,
       QStringLiteral("the simulated card's base port (default 0x220):\n"
                      "hexadecimal after 0x, or decimal, 0 to 0xFFFF"),
       QStringLiteral("ADDRESS")},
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
                         "card. The methods are kept in sorvenna.ini in the directory it starts in.")};
}

// The options as read; false (with the command line's outcome) on a fault.
bool Interpret(CommandLine& line, ProgramOptions& options) {
  if (!line.Operands().isEmpty()) {
    return line.Refuse(QStringLiteral("unexpected argument '%1'").arg(line.Operands().first()));
  }
  // A later --card or --simulated-address overrides an earlier one.
  const std::string card = BytesOf(line.Value(kCard));
  const std::string address = BytesOf(line.Value(kSimulatedAddress));
  const CardSelectionResult selection =
      ParseCardSelection(line.IsSet(kCard) ? std::optional<std::string_view>(card) : std::nullopt,
                         line.IsSet(kSimulatedAddress) ? std::optional<std::string_view>(address) : std::nullopt);
  if (!selection.selection) return line.Refuse(QString::fromStdString(selection.problem));
  options.card = *selection.selection;
  if (line.IsSet(kRecord)) {
    options.recordFolder = line.Value(kRecord);
    if (options.recordFolder.isEmpty()) return line.Refuse(QStringLiteral("--record needs a folder"));
  }
  if (line.IsSet(kNote)) {
    if (options.recordFolder.isEmpty()) return line.Refuse(QStringLiteral("--note goes with --record"));
    options.note = line.Value(kNote);
  }
  return true;
}

}  // namespace

ProgramOptionsResult ParseProgramOptions(const QStringList& arguments) {
  CommandLine line(Text(), OptionTable());
  ProgramOptions options;
  if (line.Parse(arguments) && Interpret(line, options)) return {options, 0, {}};
  return {std::nullopt, line.ExitStatus(), line.Message()};
}

}  // namespace sorvenna
