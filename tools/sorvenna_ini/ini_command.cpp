/*
 * Runs one of four commands over a settings record, a JSON document or a run record and returns
 * the exit status. RunIniCommand parses the arguments, ChosenCommand matches them to a row of
 * CommandTable, and that row's function receives an Invocation with the operand bytes, the parsed
 * options and standard input. Results go to the out stream and messages to err, so the two can be
 * piped apart. CommandTable and OptionTable also feed the usage text, so a row added there is
 * parsed, checked and described together.
 */
#include "sorvenna_ini/ini_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/schedule.h"
#include "platform/command_line.h"
#include "record/record_reader.h"
#include "sorvenna_ini/record_json.h"
#include "sorvenna_ini/run_report.h"
#include "sorvenna_ini/run_svg.h"
#include "sorvenna_ini/schedule_json.h"
#include "store/file_calls.h"
#include "store/number_text.h"
#include "store/record_check.h"
#include "store/settings_file.h"

namespace sorvenna {

namespace {

// The chart of the 1024 x 768 screen: left edge 35, 979 pixels wide.
constexpr std::int16_t kChartLeft = 35;
// With the left edge at 35 this puts the right edge at 35 + 979 = 1014.
constexpr std::int32_t kDefaultChartWidth = 979;
// The right edge is handed on as a 16-bit number, so the width stops at 32767 - 35 = 32732.
constexpr std::int32_t kWidestChart = INT16_MAX - kChartLeft;

// The option table, the command table and the lookups in the commands share these names; a
// different spelling in one place would break the match.
const QString kSlot = QStringLiteral("slot");
const QString kWidth = QStringLiteral("width");
const QString kSvg = QStringLiteral("svg");

// The parser is given the options of all commands at once. Which of them a command takes is
// decided later, in ChosenCommand.
QList<QCommandLineOption> OptionTable() {
  return {
      {kSlot, QStringLiteral("schedule: the method in slot K, 0 to 9 (default: the current method)"),
       QStringLiteral("K")},
      {kWidth,
       QStringLiteral("schedule: the chart's width in pixels, 1 to %1 (default %2,\n"
                      "the chart of a 1024 x 768 screen)")
           .arg(kWidestChart)
           .arg(kDefaultChartWidth),
       QStringLiteral("W")},
      {kSvg, QStringLiteral("report: also draw the run into the SVG file OUT.svg"), QStringLiteral("OUT.svg")},
  };
}

// "-" in place of a file: standard input for what is read, standard
// output for what is written.
constexpr const char* kStandardStream = "-";

// One command's operands, as bytes, the options given with it, and the
// standard input.
struct Invocation {
  // The command's name is already removed, and ChosenCommand has matched the count to the table,
  // so a command may index its operands without checking.
  std::vector<std::string> operands;
  CommandLine& line;
  std::istream& in;
};

// For a mistake found after parsing, inside a command. RunIniCommand prints the line's message
// only when no command was chosen, so it has to be printed here.
int Usage(const Invocation& call, std::ostream& err, const std::string& problem) {
  call.line.Refuse(QString::fromStdString(problem));
  err << BytesOf(call.line.Message());
  return kExitUsage;
}

// For input or output that fails although the command line was right; callers return its result
// directly as the exit status.
int Failure(std::ostream& err, const std::string& problem) {
  err << "sorvenna-ini: " << problem << '\n';
  return kExitFailure;
}

// A record from standard input: a pipe or a terminal is read as it comes.
LoadResult ReadStandardInput(std::istream& in) {
  // The record's bytes are read straight over the defaults. Input beyond the size of the record is
  // not looked at.
  LoadResult loaded{DefaultSettings(), 0, "standard input"};
  in.read(reinterpret_cast<char*>(&loaded.settings), sizeof loaded.settings);
  // A short read has overwritten only part of the defaults, so the whole result is replaced, and
  // the code makes ReadRecord report it.
  if (in.gcount() != static_cast<std::streamsize>(sizeof loaded.settings)) {
    loaded = {DefaultSettings(), kShortReadCode, "standard input"};
  }
  return loaded;
}

// An empty result means the message has already been written; the caller only has to return the
// failure status.
std::optional<TSettings> ReadRecord(const Invocation& call, std::ostream& err) {
  const std::string& file = call.operands[0];
  const LoadResult loaded =
      file == kStandardStream ? ReadStandardInput(call.in) : LoadRecordFrom(file, FileAccess::ReadOnly);
  if (loaded.errorCode != 0) {
    Failure(err, "Cannot read " + DescribeFileError(loaded.errorCode, loaded.file) + ".");
    return std::nullopt;
  }
  return loaded.settings;
}

// Prints the record as ReadRecord returns it, without the CorrectLoadedRecord step that
// CompileSlot takes.
int Show(const Invocation& call, std::ostream& out, std::ostream& err) {
  const auto settings = ReadRecord(call, err);
  if (!settings) return kExitFailure;
  out << RecordJson(*settings);
  return 0;
}

// A whole number option at most once, from low to high; the problem otherwise.
std::optional<std::string> ReadNumberOption(const CommandLine& line, const QString& name, std::int32_t low,
                                            std::int32_t high, std::int32_t& value) {
  const QStringList given = line.Values(name);
  // An absent option is no problem and leaves value alone, so the default the caller put there
  // stands.
  if (given.isEmpty()) return std::nullopt;
  const std::string option = "--" + name.toStdString();
  if (given.size() > 1) return option + " given twice";
  const auto number = ParseWholeNumber(BytesOf(given.first()));
  if (!number || *number < low || *number > high) {
    return option + " takes " + std::to_string(low) + " to " + std::to_string(high);
  }
  value = *number;
  return std::nullopt;
}

int CompileSlot(const Invocation& call, std::ostream& out, std::ostream& err) {
  // Lies outside the 0 to 9 the option accepts, so it can't be confused with a slot the user asked
  // for.
  constexpr std::int32_t kNoSlotGiven = -1;
  std::int32_t slot = kNoSlotGiven;
  std::int32_t width = kDefaultChartWidth;
  // Both options are read before the loop starts, and the slot's problem is reported first if both
  // are wrong. This comes before ReadRecord, so a usage mistake consumes no standard input.
  for (const auto& problem : {ReadNumberOption(call.line, kSlot, 0, static_cast<std::int32_t>(kMethodSlots) - 1, slot),
                              ReadNumberOption(call.line, kWidth, 1, kWidestChart, width)}) {
    if (problem) return Usage(call, err, *problem);
  }
  auto settings = ReadRecord(call, err);
  if (!settings) return kExitFailure;
  // The program's own view of a foreign record: the indices it would use.
  CorrectLoadedRecord(*settings);
  // Must follow CorrectLoadedRecord, so that the default is the corrected current method.
  if (slot == kNoSlotGiven) slot = settings->CurrentMethod;
  // LastMethod is an index, not a count: with LastMethod 2, slots 0 to 2 pass and slot 3 is
  // refused.
  if (static_cast<std::size_t>(slot) > settings->LastMethod) {
    return Failure(err, "Slot " + std::to_string(slot) + " is not in use; the last slot in use is " +
                            std::to_string(settings->LastMethod) + ".");
  }
  // The cast can't overflow, because width was held to kWidestChart: 35 + 32732 = 32767.
  const auto right = static_cast<std::int16_t>(kChartLeft + width);
  const auto index = static_cast<std::size_t>(slot);
  out << ScheduleJson(index, CompileSchedule(settings->Methods[index], kChartLeft, right));
  return 0;
}

// The JSON document, from its file or standard input; empty when it cannot be read.
std::optional<std::string> ReadDocument(const Invocation& call, const std::string& json) {
  std::ifstream file;
  if (json != kStandardStream) file.open(json, std::ios::binary);
  std::istream& in = json == kStandardStream ? call.in : file;
  std::ostringstream document;
  // An empty input sets the fail state of document, not of in, so it comes back as an empty text.
  // A file that did not open has already failed in, which the next test catches.
  document << in.rdbuf();
  if (!in) return std::nullopt;
  return document.str();
}

// The document is read and converted completely before FILE is touched, so a document that is
// refused leaves an existing settings file as it was.
int Build(const Invocation& call, std::ostream& out, std::ostream& err) {
  const std::string& json = call.operands[0];
  const std::string& file = call.operands[1];
  const std::optional<std::string> document = ReadDocument(call, json);
  const std::string source = json == kStandardStream ? "standard input" : json;
  if (!document) return Failure(err, "Cannot read " + source + ".");
  const RecordFromJsonResult parsed = RecordFromJson(*document);
  if (!parsed.settings) return Failure(err, source + ": " + parsed.error);
  if (file == kStandardStream) {
    // A pipe or a terminal: a plain write; the program's end checks it.
    out.write(reinterpret_cast<const char*>(&*parsed.settings), sizeof *parsed.settings);
  } else {
    const FileOutcome saved = SaveRecordTo(file, *parsed.settings);
    if (saved.code != 0) return Failure(err, "Cannot write " + DescribeFileError(saved.code, saved.file) + ".");
  }
  // Warnings come after the record is written and leave the status at 0.
  for (const std::string& warning : RecordWarnings(*parsed.settings))
    err << "sorvenna-ini: warning: " << warning << '\n';
  return 0;
}

// The file a descriptor or a name leads to, links followed.
struct FileIdentity {
  // An inode number is unique only within its device, so both are compared.
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}
// Empty for a name that does not exist yet, which is the usual case for a new picture.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Shared by the early check in Report and the one on the opened file in WritePicture.
std::string SameFileProblem(const std::string& picture, const std::string& source) {
  return "--svg=" + VisibleText(picture) + " is " + VisibleText(source) + " itself; name another file for the picture";
}

// The picture into its file; the record it was drawn from is never the file
// written, whatever link or second name leads there.
std::optional<std::string> WritePicture(const std::string& picture, const std::string& svg,
                                        const std::optional<FileIdentity>& input, const std::string& source) {
  // Opened without O_TRUNC on purpose: the name may lead to the input, and its contents must
  // survive until the identity check below.
  const int fd = open(picture.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write " + VisibleText(picture) + ": " + std::generic_category().message(errno);
  const auto refuse = [&](const std::string& problem) {
    close(fd);
    return problem;
  };
  // Checks the descriptor that will be written, since the name may have come to lead elsewhere
  // after Report looked at it.
  if (input && IdentityOf(fd) == input) return refuse(SameFileProblem(picture, source));
  const int truncated = ftruncate(fd, 0);
  const int written =
      truncated != 0 ? errno : TransferAll(svg.size(), ENOSPC, [&](std::size_t done, std::size_t count) {
        return write(fd, svg.data() + done, count);
      });
  // A write error may surface only at close, so its result counts too; an earlier error takes
  // precedence in the message.
  const int closed = close(fd) == 0 ? 0 : errno;
  const int error = written != 0 ? written : closed;
  if (error != 0) return "cannot write " + VisibleText(picture) + ": " + std::generic_category().message(error);
  return std::nullopt;
}

// Settles the options and the picture's name before reading the record, then prints the summary
// and draws the picture last. Each early return after the open closes the descriptor unless it is
// standard input, which this function did not open.
int Report(const Invocation& call, std::ostream& out, std::ostream& err) {
  const QStringList svg = call.line.Values(kSvg);
  if (svg.size() > 1) return Usage(call, err, "--svg given twice");
  const std::string& file = call.operands[0];
  const bool standardInput = file == kStandardStream;
  const std::string source = standardInput ? "standard input" : file;
  const int fd = standardInput ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure(err, "cannot read " + VisibleText(file) + ": " + std::generic_category().message(errno));
  // Taken from the open descriptor, so it names the file really being read, including one
  // redirected to standard input.
  const std::optional<FileIdentity> input = IdentityOf(fd);
  const std::string picture = svg.isEmpty() ? std::string() : BytesOf(svg.first());
  // Tells "--svg=" with nothing after it from no --svg at all; below this point an empty picture
  // means none was asked for.
  if (!svg.isEmpty() && picture.empty()) {
    if (!standardInput) close(fd);
    return Usage(call, err, "--svg needs a file");
  }
  // The test of input matters: two empty identities compare equal, and a picture not yet created
  // would be refused.
  if (!picture.empty() && input && IdentityOf(picture) == input) {
    if (!standardInput) close(fd);
    return Usage(call, err, SameFileProblem(picture, source));
  }
  const RecordReadResult read = ReadRunRecordFrom(fd);
  if (!standardInput) close(fd);
  if (!read.run) return Failure(err, VisibleText(source) + ": " + read.error);
  // Printed before the picture is written, so a failed picture still leaves the summary on out,
  // with a failure status.
  out << ReportText(source, *read.run, SummariseRun(*read.run));
  if (picture.empty()) return 0;
  if (const auto problem = WritePicture(picture, RunSvg(*read.run), input, source)) return Failure(err, *problem);
  return 0;
}

// The number of operand names is also the number ChosenCommand insists on, so adding a name here
// changes what the command accepts.
struct Command {
  QString name;
  QStringList operands;  // their names, for the usage and the messages
  QStringList options;   // the options of the table it takes
  QString summary;
  int (*run)(const Invocation&, std::ostream& out, std::ostream& err);
};

// Static, so the pointer ChosenCommand returns into it stays valid after the call.
const std::vector<Command>& CommandTable() {
  static const std::vector<Command> commands{
      {QStringLiteral("show"),
       {QStringLiteral("FILE")},
       {},
       QStringLiteral("print the settings file FILE (- for standard input) as JSON"),
       Show},
      {QStringLiteral("schedule"),
       {QStringLiteral("FILE")},
       {kSlot, kWidth},
       QStringLiteral("print the event table the program compiles for one method of FILE\n"
                      "      (- for standard input)"),
       CompileSlot},
      {QStringLiteral("build"),
       {QStringLiteral("JSON"), QStringLiteral("FILE")},
       {},
       QStringLiteral("write the settings file FILE from the JSON document in the file JSON\n"
                      "      (- for standard input; FILE - for standard output)"),
       Build},
      {QStringLiteral("report"),
       {QStringLiteral("RUN.csv")},
       {kSvg},
       QStringLiteral("summarise a run record written by sorvenna --record (- for standard\n"
                      "      input): writes made and skipped, lateness p50/p95/p99/max, the\n"
                      "      latest five writes, each valve's time on and switchings"),
       Report},
  };
  return commands;
}

// For the report command this gives "report RUN.csv [--svg=OUT.svg]". Options appear in the order
// of OptionTable, not of the command's own list.
QString Synopsis(const Command& command) {
  QStringList words{command.name};
  words << command.operands;
  for (const QCommandLineOption& option : OptionTable()) {
    const QString name = option.names().first();  // a copy: names() is a temporary
    if (command.options.contains(name)) words << QStringLiteral("[--%1=%2]").arg(name, option.valueName());
  }
  return words.join(QLatin1Char(' '));
}

ProgramText Text() {
  QStringList usage;
  QString commands = QStringLiteral("Commands:\n");
  for (const Command& command : CommandTable()) {
    usage << Synopsis(command);
    commands += QStringLiteral("  %1\n      %2\n").arg(Synopsis(command), command.summary);
  }
  return {QStringLiteral("sorvenna-ini"), usage,
          QStringLiteral("Shows Sorvenna's settings file (sorvenna.ini) as JSON, prints the event table\n"
                         "the program compiles for one of its methods, and builds a file from JSON. It\n"
                         "also summarises and draws the run records of sorvenna --record. The JSON and\n"
                         "the summaries go to standard output, messages to standard error.\n\n") +
              commands};
}

// The command the operands name, once its operands and options fit it.
const Command* ChosenCommand(CommandLine& line) {
  const QStringList operands = line.Operands();
  // The comma expression records the refusal in line and then yields null; RunIniCommand prints
  // the message from there.
  if (operands.isEmpty()) return line.Refuse(QStringLiteral("no command given")), nullptr;
  const auto& commands = CommandTable();
  const auto command =
      std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == operands.first(); });
  if (command == commands.end()) {
    return line.Refuse(QStringLiteral("unknown command '%1'").arg(operands.first())), nullptr;
  }
  // The first operand is the command's name: "build a.json b.ini" has three operands and fits the
  // two of build.
  if (operands.size() - 1 != command->operands.size()) {
    return line.Refuse(QStringLiteral("%1 takes %2").arg(command->name, command->operands.join(QLatin1Char(' ')))),
           nullptr;
  }
  for (const QCommandLineOption& option : OptionTable()) {
    const QString name = option.names().first();  // a copy: names() is a temporary
    // Catches an option that is known but belongs to another command, such as --width given to
    // show.
    if (line.IsSet(name) && !command->options.contains(name)) {
      return line.Refuse(QStringLiteral("%1 takes no --%2").arg(command->name, name)), nullptr;
    }
  }
  return &*command;
}

}  // namespace

int RunIniCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  QStringList arguments{QStringLiteral("sorvenna-ini")};
  // Latin-1 gives each byte a character of its own, so a file name that is not valid UTF-8 passes
  // through the parser without loss.
  for (const std::string& arg : args) arguments << QString::fromLatin1(arg.data(), static_cast<qsizetype>(arg.size()));
  CommandLine line(Text(), OptionTable());
  const Command* command = line.Parse(arguments) ? ChosenCommand(line) : nullptr;
  // Parsing can also end without a command and with status 0; that message is the requested output
  // and goes to out.
  if (!command) {
    (line.ExitStatus() == 0 ? out : err) << BytesOf(line.Message());
    return line.ExitStatus();
  }
  // Holds references to line and in, so it must not outlive this call.
  Invocation call{{}, line, in};
  for (const QString& operand : line.Operands().mid(1)) call.operands.push_back(BytesOf(operand));
  return command->run(call, out, err);
}

}  // namespace sorvenna
