/*
 * Turns the command line into checked options, or into a text to print and an exit status. A
 * request for help or the version is looked for first; otherwise ReadLine sorts the arguments into
 * raw values and operands, and Interpret checks these and converts them. Both report through a
 * string that is empty on success, and Refuse turns any other into the usage message with status
 * 2. Nothing here reads the settings file, so whether a slot or a method name exists in it is left
 * to PlanRun.
 */
#include "sorvenna_run/runner_options.h"

#include <charconv>
#include <map>
#include <string_view>

#include "store/program_output.h"

namespace sorvenna::runner {

namespace {

// The error message and the help text spell this range out as 0 to 9 and have to change with it.
constexpr int kSlots = 10;
constexpr int kMostCycles = 32767;  // the method's cycle count is 16 bits

constexpr std::string_view kUsage = "Usage: sorvenna-run [OPTION]... [SETTINGS_FILE]\n";

// The options that take a value; --json, --help and --version take none.
const std::map<std::string_view, std::string_view>& ValueNames() {
  // The keys decide which names ReadLine accepts with a value. A new option needs an entry here
  // and a Find in Interpret; without the latter it would be accepted and have no effect.
  static const std::map<std::string_view, std::string_view> names{{"slot", "N"},
                                                                  {"method", "NAME"},
                                                                  {"card", "CARD"},
                                                                  {"simulated-address", "ADDRESS"},
                                                                  {"response-timeout", "MS"},
                                                                  {"work", "common|precision"},
                                                                  {"cycles", "N"},
                                                                  {"record", "FOLDER"},
                                                                  {"note", "TEXT"}};
  return names;
}

// Both limits are inclusive. from_chars takes neither leading blanks nor a plus sign, so " 5" and
// "+5" are refused.
std::optional<int> WholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The check of `end` refuses "5x", where the conversion succeeds but stops at the x. An empty
  // text or a number too large for int comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// The missing options are what tells the caller to print and end instead of running.
ParsedRunnerOptions Refuse(const std::string& problem) {
  return {std::nullopt, 2,
          "sorvenna-run: " + problem + "\n" + std::string(kUsage) + "Try 'sorvenna-run --help' for more.\n"};
}

// The options as given, each name with its last value.
struct RawLine {
  std::map<std::string, std::string> values;
  std::vector<std::string> operands;
  bool json = false;
};

std::string ReadLine(const std::vector<std::string>& arguments, RawLine& line) {
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" counts as an operand, and so does everything after "--", which lets a settings
    // file have a name that begins with a dash.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      line.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // For "--slot=3" the sign is at 6, so the name is the 4 characters from position 2. Only the
    // first sign splits: "--note=a=b" keeps "a=b" as its value. The argument has at least two
    // characters here, since "-" went to the operands, so substr(2) stays in range even for "-x".
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Single-dash options all end here; "-h" before a "--" was already answered by AskedToExplain.
    if (!argument.starts_with("--")) return "unknown option '" + argument + "'";
    if (name == "json") {
      if (equals != std::string::npos) return "--json takes no value";
      line.json = true;
    } else if (ValueNames().contains(name)) {
      if (equals != std::string::npos) {
        // "--slot=" stores an empty value; whether that will do is for Interpret to say.
        line.values[name] = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like: "--note -x" stores "-x", and "--slot
        // --json" stores "--json", which WholeNumber then refuses. The increment keeps the loop
        // from reading it again as an option.
        line.values[name] = arguments[++i];
      } else {
        return "missing value after '--" + name + "'";
      }
    } else {
      return "unknown option '--" + name + "'";
    }
  }
  return {};
}

// Null means not given, which differs from given but empty. The pointer leads into `line` and
// holds while the map entry lives.
const std::string* Find(const RawLine& line, const std::string& name) {
  const auto found = line.values.find(name);
  return found == line.values.end() ? nullptr : &found->second;
}

std::string Interpret(const RawLine& line, RunnerOptions& options) {
  if (line.operands.size() > 1) return "unexpected argument '" + line.operands[1] + "'";
  if (!line.operands.empty()) options.settingsFile = line.operands.front();
  const std::string* card = Find(line, "card");
  const std::string* address = Find(line, "simulated-address");
  const std::string* timeout = Find(line, "response-timeout");
  // This runs even when none of the three options is given, so the default card also comes from
  // ParseCardSelection. An absent option is passed as nullopt, not as an empty text, so that the
  // two can be told apart.
  const CardSelectionResult selection =
      ParseCardSelection(card ? std::optional<std::string_view>(*card) : std::nullopt,
                         address ? std::optional<std::string_view>(*address) : std::nullopt,
                         timeout ? std::optional<std::string_view>(*timeout) : std::nullopt);
  if (!selection.selection) return selection.problem;
  options.card = *selection.selection;
  // The rule that a later option wins holds for one name only; these two are separate entries in
  // the map, which keeps no order between them.
  if (Find(line, "slot") && Find(line, "method")) return "--slot and --method both pick the method: give one";
  if (const std::string* slot = Find(line, "slot")) {
    options.slot = WholeNumber(*slot, 0, kSlots - 1);
    if (!options.slot) return "--slot must be a slot number from 0 to 9";
  }
  if (const std::string* method = Find(line, "method")) {
    if (method->empty()) return "--method needs a method's name";
    options.method = *method;
  }
  if (const std::string* work = Find(line, "work")) {
    if (*work != "common" && *work != "precision") return "unknown work '" + *work + "' (use common or precision)";
    // Without --work this stays empty, and PlanRun keeps the file's mode.
    options.precision = *work == "precision";
  }
  if (const std::string* cycles = Find(line, "cycles")) {
    // PlanRun narrows the count to 16 bits, so the upper limit here is what keeps it from
    // wrapping.
    options.cycles = WholeNumber(*cycles, 1, kMostCycles);
    if (!options.cycles) return "--cycles must be a whole number from 1 to 32767";
  }
  if (const std::string* record = Find(line, "record")) {
    if (record->empty()) return "--record needs a folder";
    options.record = *record;
  }
  // An empty note is accepted, as it equals the default.
  if (const std::string* note = Find(line, "note")) options.note = *note;
  options.json = line.json;
  return {};
}

}  // namespace

// The usage line is shared with Refuse. The ranges and defaults are written out by hand, so a
// change to a limit above or to a default in RunnerOptions has to be repeated in this text.
std::string RunnerHelp() {
  return std::string(kUsage) +
         "\n"
         "Runs one method of a Sorvenna settings file on the card, without a window:\n"
         "from Run to the Stop mask after the last cycle, as the window's Run does, for\n"
         "scripts, schedulers and several rigs on one computer. The settings file\n"
         "(./sorvenna.ini unless SETTINGS_FILE is given) is only read, never written.\n"
         "\n"
         "Options:\n"
         "  --slot=N                run the method in storage slot N (0-9) instead of\n"
         "                          the file's current one\n"
         "  --method=NAME           run the method named NAME\n"
         "  --card=CARD             the card to drive, as in the window: simulated, a\n"
         "                          card simulated in the program (the default);\n"
         "                          ports, the LPQ-716 through the I/O ports\n"
         "                          (CAP_SYS_RAWIO); or four relays of a Modbus module:\n"
         "                          modbus-tcp:HOST[:PORT][,unit=N][,coil=K] or\n"
         "                          modbus-rtu:DEVICE[,baud=B][,parity=N|E|O]\n"
         "                            [,stop=1|2][,unit=N][,coil=K]\n"
         "  --simulated-address=ADDRESS\n"
         "                          the simulated card's base port (default 0x220)\n"
         "  --response-timeout=MS   how long a Modbus module has to answer each\n"
         "                          request, 1 to 1000 ms (default 50)\n"
         "  --work=common|precision\n"
         "                          the work mode of this run (default: the file's)\n"
         "  --cycles=N              run N cycles (1-32767) instead of the method's\n"
         "                          count, for this run only\n"
         "  --record=FOLDER         write the run's record into FOLDER, an existing\n"
         "                          folder\n"
         "  --note=TEXT             a note on the run, in the first JSON line\n"
         "  --json                  one JSON object per line on standard output for\n"
         "                          every state change and valve write, and a last\n"
         "                          line with the outcome\n"
         "  -h, --help              show this text and end\n"
         "  --version               print the version and end\n"
         "\n"
         "Signals: SIGINT, SIGTERM and SIGHUP write the Stop mask, close the record and\n"
         "end with status 128+signal; SIGUSR1 writes the Pause mask and SIGUSR2 the\n"
         "Clean mask, and end the run the same way.\n"
         "\n"
         "Exit status: 0 the run ended; 1 a privilege could not be given up; 2 a fault\n"
         "of the command line; 4 standard output could not be written; 5 the settings\n"
         "file cannot be read; 8 another program drives the card; 9 the card does not\n"
         "answer; 10 the run record could not be written; 128+N ended by signal N.\n";
}

namespace {

// --help and --version win over everything else on the line, faults included.
std::optional<std::string_view> AskedToExplain(const std::vector<std::string>& arguments) {
  // The search stops at "--", after which such a word is an operand. It does not know which
  // arguments are values, so "--note --help" shows the help while "--note=--help" does not. The
  // first match decides: "--version --help" prints the version.
  for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
    if (arguments[i] == "--help" || arguments[i] == "-h" || arguments[i] == "--version") return arguments[i];
  }
  return std::nullopt;
}

}  // namespace

ParsedRunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments) {
  // This has to precede ReadLine, which knows neither --help nor --version and would refuse them
  // as unknown. The view it returns points into `arguments`.
  if (const auto asked = AskedToExplain(arguments)) {
    if (*asked == "--version") return {std::nullopt, 0, VersionText("sorvenna-run", SORVENNA_VERSION)};
    return {std::nullopt, 0, RunnerHelp()};
  }
  RawLine line;
  if (const std::string problem = ReadLine(arguments, line); !problem.empty()) return Refuse(problem);
  RunnerOptions options;
  // Interpret fills `options` as it goes, so after a problem they may be half set; Refuse leaves
  // them out of the result.
  if (const std::string problem = Interpret(line, options); !problem.empty()) return Refuse(problem);
  return {options, 0, {}};
}

}  // namespace sorvenna::runner
