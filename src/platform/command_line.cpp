/*
 * Turns a program's arguments into parsed options or, where the program is to end, into a message
 * and an exit status. The constructor completes one option table, which the parser, the check for
 * flags given a value and the help text then share. Parse leaves its outcome in message_ and
 * exitStatus_, Refuse fills both for an error, and Finish hands them on for printing, so Parse has
 * to run first.
 */
#include "platform/command_line.h"

#include <utility>

#include "store/exit_status.h"
#include "store/program_output.h"

namespace sorvenna {

namespace {

// Descriptions start after 28 characters, which leaves them 79 - 28 = 51 a line.
constexpr qsizetype kDescriptionColumn = 28;
constexpr qsizetype kLineWidth = 79;  // for an 80-column terminal

const QCommandLineOption& HelpOption() {
  static const QCommandLineOption option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("show this text and end"));
  return option;
}

const QCommandLineOption& VersionOption() {
  static const QCommandLineOption option(QStringLiteral("version"), QStringLiteral("print the version and end"));
  return option;
}

// The text as lines of at most `width`: its lines run together and broken
// again between words, except those indented (a command to type, say),
// which stand as they are.
QStringList WrappedLines(const QString& text, qsizetype width) {
  // A word longer than `width` gets a line to itself, uncut. An empty line adds no words, so it
  // does not separate paragraphs.
  QStringList lines;
  QString current;
  const auto flush = [&] {
    if (!current.isEmpty()) lines << current;
    current.clear();
  };
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1Char(' '))) {
      // The words gathered so far must go out first, or they would land after the indented line.
      flush();
      lines << line;
      continue;
    }
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // The 1 is the space that joins the word to the line.
      if (!current.isEmpty() && current.size() + 1 + word.size() > width) flush();
      current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
  }
  flush();
  return lines;
}

QString Spelled(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

// "  -h, --help                show this text and end", the description's
// own lines under one another.
QString OptionLines(const QCommandLineOption& option) {
  QStringList names;
  for (const QString& name : option.names()) names << Spelled(name);
  QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
  if (!option.valueName().isEmpty()) head += QLatin1Char('=') + option.valueName();
  const QString indent(kDescriptionColumn, QLatin1Char(' '));
  // At least two spaces must part the names from the description: a head of 26 characters still
  // fits, while one of 27 sends the description to the next line.
  QString lines = head.size() + 2 <= kDescriptionColumn ? head.leftJustified(kDescriptionColumn) : head + '\n' + indent;
  lines += WrappedLines(option.description(), kLineWidth - kDescriptionColumn).join(QLatin1Char('\n') + indent);
  return lines + '\n';
}

// Qt's "Missing value after '--slot'." in the way this program's messages read.
QString OwnWords(QString text) {
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

}  // namespace

CommandLine::CommandLine(ProgramText text, QList<QCommandLineOption> options)
    : text_(std::move(text)), options_(std::move(options)) {
  // Added before the parser gets the table, so that the help lists both, after the program's own
  // options.
  options_ << HelpOption() << VersionOption();
  parser_.addOptions(options_);
}

QString CommandLine::FlagGivenAValue(const QStringList& arguments) const {
  for (const QString& argument : arguments.mid(1)) {
    // What follows a bare "--" is an operand, even if it looks like an option.
    if (argument == QLatin1String("--")) break;
    if (!argument.startsWith(QLatin1String("--")) || !argument.contains(QLatin1Char('='))) continue;
    const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
    for (const QCommandLineOption& option : options_) {
      // A name missing from the table is passed over here; Parse reports it as unknown.
      if (option.valueName().isEmpty() && option.names().contains(name)) return Spelled(name);
    }
  }
  return {};
}

bool CommandLine::Parse(const QStringList& arguments) {
  // The result is only kept for now: help and version must win over an error elsewhere on the
  // line.
  const bool parsed = parser_.parse(arguments);
  // The parser takes "--help=1" as an error, yet as --help all the same,
  // which would answer before the error is seen.
  if (const QString flag = FlagGivenAValue(arguments); !flag.isEmpty()) {
    return Refuse(QStringLiteral("option '%1' takes no value").arg(flag));
  }
  if (parser_.isSet(HelpOption())) {
    message_ = HelpText();
    return false;
  }
  if (parser_.isSet(VersionOption())) {
    message_ = QString::fromStdString(VersionText(text_.name.toStdString(), SORVENNA_VERSION));
    return false;
  }
  if (parsed) return true;
  const QStringList unknown = parser_.unknownOptionNames();
  // Only the first unknown option is named; other errors keep the parser's wording.
  return Refuse(unknown.isEmpty() ? OwnWords(parser_.errorText())
                                  : QStringLiteral("unknown option '%1'").arg(Spelled(unknown.first())));
}

bool CommandLine::Refuse(const QString& problem) {
  // Needed as exitStatus_ starts at 0, which help and version leave as it is.
  exitStatus_ = kExitUsage;
  message_ = text_.name + QStringLiteral(": ") + problem + QLatin1Char('\n') + UsageText() +
             QStringLiteral("Try '%1 --help' for more.\n").arg(text_.name);
  return false;
}

QString CommandLine::UsageText() const {
  QString usage;
  for (const QString& line : text_.usage) {
    // The GNU form, which help2man turns into the manual's synopsis.
    usage += (usage.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("  or:  ")) + text_.name;
    // An empty usage line stands for the program called without arguments.
    if (!line.isEmpty()) usage += QLatin1Char(' ') + line;
    usage += QLatin1Char('\n');
  }
  return usage;
}

QString CommandLine::HelpText() const {
  QString summary = text_.summary;
  while (summary.endsWith(QLatin1Char('\n'))) summary.chop(1);
  QString help = UsageText() + QLatin1Char('\n') + summary + QStringLiteral("\n\nOptions:\n");
  for (const QCommandLineOption& option : options_) help += OptionLines(option);
  return help;
}

int CommandLine::Finish() const { return PrintAndEnd(BytesOf(text_.name), BytesOf(message_), exitStatus_); }

QStringList ArgumentsOf(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLatin1(argv[i]);
  return arguments;
}

// Reverses ArgumentsOf exactly, as that yields no character above U+00FF; Latin-1 has no byte for
// a higher one.
std::string BytesOf(const QString& argument) { return argument.toLatin1().toStdString(); }

}  // namespace sorvenna
