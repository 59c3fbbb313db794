/*
 * Runs the sorvenna-ini program as a child process, as a shell would, and checks its exit status,
 * both outputs and the files it leaves. The fixture's Run starts the child with its streams
 * redirected and collects the outcome; Build uses it to turn JSON into a settings file that later
 * steps read back. Input files are made in the fixture's scratch folder, and Run removes its
 * captured outputs again so that a test can check what else is in there. The statuses expected are
 * 0 for success, 1 for files or content that cannot be used, 2 for wrong arguments and 4 for
 * standard output that cannot be written.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store/settings_record.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// The status is the exit code, or 128 plus the signal number when a signal ended the child, or -1
// when it could not be started or waited for.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the child's largest resident set
};

// A file that cannot be opened gives an empty text, not an error, so a caller sees it as missing
// output.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the view's whole length, NULs included, and closes the file on return, so a child started
// afterwards reads all of it.
void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes the record through the store's own ImageOf, so the program is tested against the same
// byte layout that the settings code produces.
void WriteRecord(const fs::path& file, const TSettings& settings) { WriteBytes(file, ImageOf(settings)); }

// Text that is not a JSON object gives an empty object, in which a missing number reads as 0 and a
// missing list as empty.
QJsonObject ParseObject(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).object();
}

class SorvennaIni : public testing::Test {
 protected:
  fs::path Path(const char* name) const { return dir_ / name; }

  // Runs the program with the arguments, its output caught in two files
  // (or standard output sent to `stdoutPath`), standard input from `input`.
  Outcome Run(const std::vector<std::string>& args, const std::optional<fs::path>& input = std::nullopt,
              const std::optional<fs::path>& stdoutPath = std::nullopt) const {
    // With a path of the caller's own, such as a device, the output goes there, and it is neither
    // read back nor removed afterwards.
    const fs::path outFile = stdoutPath.value_or(dir_ / "stdout.txt");
    const fs::path errFile = dir_ / "stderr.txt";
    // The list is complete before the fork, and its pointers refer to strings in args, which stay
    // in place for the whole call. execv takes pointers that are not const but does not change the
    // texts, hence the casts.
    std::vector<char*> argv{const_cast<char*>(SORVENNA_INI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(30);  // a tool that blocks fails the test instead of hanging it
      // With no input given the child reads the end of file at once, and does not wait at the
      // terminal of whoever runs the tests.
      const int in = open(input ? input->c_str() : "/dev/null", O_RDONLY);
      const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execv(argv[0], argv.data());
      // Reached when execv failed; 127 is what a shell reports for a command it cannot run. _exit
      // leaves out the destructors and buffered output that the child shares with the test
      // process, so the scratch folder is not removed from here.
      _exit(127);
    }
    Outcome outcome;
    int status = 0;
    rusage usage{};
    // wait4 gives the resource use of this very child, where getrusage would mix in the earlier
    // ones. On Linux ru_maxrss is in kilobytes.
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
      // A tool stopped by the alarm, signal 14, shows up as 142.
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      outcome.peakKilobytes = usage.ru_maxrss;
    }
    if (!stdoutPath) {
      outcome.out = ReadText(outFile);
      fs::remove(outFile);
    }
    outcome.err = ReadText(errFile);
    fs::remove(errFile);
    return outcome;
  }

  // Builds a record from the JSON text; fails the test when that does not work.
  void Build(const std::string& json, const fs::path& file) const {
    // The assertion returns from this helper, not from the test that called it, which goes on with
    // whatever is in the file. in.json is overwritten by each call.
    WriteText(Path("in.json"), json);
    const Outcome built = Run({"build", Path("in.json"), file});
    ASSERT_EQ(built.status, 0) << built.err;
  }

  // Declared before dir_, which is initialised from it; members are set up in the order of their
  // declaration.
  const ScratchDir scratch_{"sorvenna-ini"};
  const fs::path dir_ = scratch_.Path();
};

// The exact text of show for the default record, with indentation and order of fields. The address
// 544 is 0x220. In cycle_time_f48 the first byte is the exponent with 129 added and the last holds
// the top bits of the fraction: 0x85 gives 2^4 = 16, 0x20 gives 1.25, together 20.
constexpr const char* kDefaultShow = R"({
  "last_method": 0,
  "current_method": 0,
  "precision_work": 0,
  "interface_address": 544,
  "methods": [
    {
      "slot": 0,
      "number": 0,
      "name": "Standard",
      "description": "",
      "valve_times": [
        "1,5",
        "",
        "",
        ""
      ],
      "stop_valves": 0,
      "pause_valves": 0,
      "clean_valves": 0,
      "cycle_time": 20,
      "cycle_time_f48": "85 00 00 00 00 20",
      "cycle_count": 3
    }
  ],
  "warnings": []
}
)";

// Compares the raw text, not parsed JSON, so that a change in spacing, order of fields or the
// final line feed is noticed too.
TEST_F(SorvennaIni, ShowPrintsTheDefaultRecordFieldByField) {
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  const Outcome shown = Run({"show", Path("sorvenna.ini")});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, kDefaultShow);
  EXPECT_EQ(shown.err, "");
}

// Puts several oddities into one record: an index above the last slot, all ten slots filled, a
// number that binary cannot hold exactly and a name without an end.
TEST_F(SorvennaIni, ShowOfAForeignRecordNumbersTheSlotsInUseAndWarns) {
  TSettings settings = DefaultSettings();
  settings.LastMethod = 12;
  settings.CurrentMethod = 3;
  // Fills all ten slots with the first one's method; in the first round a method is assigned to
  // itself, which changes nothing.
  for (TMethod& method : settings.Methods) method = settings.Methods[0];
  settings.Methods[4].CycleTime = *Float48::TryEncode(0.1L);
  settings.Methods[4].Name.bytes.fill('n');
  WriteRecord(Path("foreign.ini"), settings);

  const QJsonObject shown = ParseObject(Run({"show", Path("foreign.ini")}).out);
  EXPECT_EQ(shown["last_method"].toInt(), 12);
  const QJsonArray methods = shown["methods"].toArray();
  ASSERT_EQ(methods.size(), 10);
  for (int slot = 0; slot < 10; ++slot) {
    EXPECT_EQ(methods[slot].toObject()["slot"].toInt(), slot);
    // Numbers count down from the last slot in use: LastMethod 12 is taken as 9, so slot 0 has
    // number 9 and slot 9 has number 0.
    EXPECT_EQ(methods[slot].toObject()["number"].toInt(), 9 - slot);
  }
  EXPECT_EQ(methods[4].toObject()["name"].toString(), QString(41, QChar('n')));
  EXPECT_EQ(methods[4].toObject()["cycle_time_f48"].toString(), "7d cd cc cc cc 4c");
  // The value as stored, not 0.1: the fraction has 39 bits, and show prints what they amount to.
  EXPECT_EQ(methods[4].toObject()["cycle_time"].toDouble(), 0.10000000000002274);
  EXPECT_EQ(shown["warnings"].toArray(),
            (QJsonArray{"LastMethod is 12, above 9; the program uses 9",
                        "slot 4: Name has no NUL within its 41 bytes; it is read as all of them"}));
}

TEST_F(SorvennaIni, ShowThenBuildGivesTheSameFileBack) {
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  WriteText(Path("shown.json"), Run({"show", Path("sorvenna.ini")}).out);
  const Outcome built = Run({"build", Path("shown.json"), Path("again.ini")});
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.out, "");
  // Compared with the image made in memory, not with the first file, so a fault shared by writing
  // and showing would not hide.
  EXPECT_EQ(ReadBytes(Path("again.ini")), ImageOf(DefaultSettings()));
}

// Two methods with the edges of several fields: a letter outside ASCII, line break, quotes and
// backslash in a text, the largest 16-bit count, and valve times with a leading 0. 648 is 0x288,
// and 82 ... 20 is 2 x 1.25 = 2.5.
constexpr const char* kTwoMethods = R"({
  "last_method": 1,
  "current_method": 1,
  "precision_work": 1,
  "interface_address": 648,
  "methods": [
    {"slot": 0, "number": 1, "name": "Spülung", "description": "Zeile 1\nZeile \"2\" \\ ÿ",
     "valve_times": ["1,5", "", "", "0,5,10,5"], "stop_valves": 3, "pause_valves": 12, "clean_valves": 15,
     "cycle_time": 2.5, "cycle_time_f48": "82 00 00 00 00 20", "cycle_count": 32767},
    {"slot": 1, "number": 0, "name": "Two valves", "description": "",
     "valve_times": ["2,6", "5,3", "", ""], "stop_valves": 0, "pause_valves": 0, "clean_valves": 0,
     "cycle_time": 20, "cycle_time_f48": "85 00 00 00 00 20", "cycle_count": 1}
  ]
})";

TEST_F(SorvennaIni, BuildThenShowGivesTheSameMethodsBack) {
  Build(kTwoMethods, Path("two.ini"));
  const Bytes file = ReadBytes(Path("two.ini"));
  // Ten slots of 957 bytes come to 9570, and five bytes follow: LastMethod at 9570, and at 9573
  // and 9574 the card address with its low byte first, 0x88 and 0x02 for 648.
  ASSERT_EQ(file.size(), 9575u);
  EXPECT_EQ(file[2], 0xFC);  // the u with umlaut, one byte
  EXPECT_EQ(file[9570], 1);
  EXPECT_EQ(file[9573], 0x88);
  EXPECT_EQ(file[9574], 0x02);

  const QJsonObject input = ParseObject(kTwoMethods);
  const QJsonObject shown = ParseObject(Run({"show", Path("two.ini")}).out);
  // Compared field by field because show adds a list of warnings that the input does not have.
  for (const char* key : {"last_method", "current_method", "precision_work", "interface_address", "methods"}) {
    EXPECT_EQ(shown[key], input[key]) << key;
  }
  EXPECT_EQ(shown["warnings"].toArray(), QJsonArray{});
}

// An empty object gives the default record. In the second document the first method names no slot
// and goes to slot 0, and whatever a method leaves out keeps its default.
TEST_F(SorvennaIni, BuildFillsLeftOutFieldsFromTheDefaultRecordAndPrefersTheStoredBytes) {
  Build("{}", Path("empty.ini"));
  EXPECT_EQ(ReadBytes(Path("empty.ini")), ImageOf(DefaultSettings()));

  // A zero with other bytes beside its exponent agrees with 0, and is kept.
  Build(R"({"methods": [{"name": "Short", "cycle_time": 0.1},
                        {"slot": 2, "cycle_time": 0, "cycle_time_f48": "00 12 34 56 78 9a", "cycle_count": 2}]})",
        Path("partial.ini"));
  TSettings expected = DefaultSettings();
  expected.Methods[0].Name = {};  // a text given sets its whole field
  expected.Methods[0].Name.Assign("Short");
  // 0.1 given as a number is rounded to the nearest stored value: 0x7D is 2^-4 = 0.0625, times
  // about 1.6.
  expected.Methods[0].CycleTime = Float48::FromBytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C});
  // An exponent byte of 0 makes the value zero whatever the other five bytes hold. They are still
  // written as given, or a file shown and built again would differ.
  expected.Methods[2].CycleTime = Float48::FromBytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
  expected.Methods[2].CycleCount.Set(2);
  EXPECT_EQ(ReadBytes(Path("partial.ini")), ImageOf(expected));
}

TEST_F(SorvennaIni, BuildWarnsOfValuesTheProgramNeverWritesButWritesThem) {
  WriteText(Path("in.json"), R"({"methods": [{"cycle_count": 0}]})");
  const Outcome built = Run({"build", Path("in.json"), Path("odd.ini")});
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.err, "sorvenna-ini: warning: slot 0: CycleCount is 0, not above 0\n");
  // In a slot the cycle time takes bytes 949 to 954 and the cycle count starts at 955, where the
  // default record has its count of 3.
  EXPECT_EQ(ReadBytes(Path("odd.ini")).at(955), 0);
}

// One entry of a schedule's event list. QJsonObject compares by key and value, so the order of the
// fields here does not matter.
QJsonObject Event(double time, const char* f48, int mask) {
  return QJsonObject{{"time", time}, {"time_f48", f48}, {"mask", mask}};
}

TEST_F(SorvennaIni, ScheduleOfTheDefaultMethod) {
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  const Outcome compiled = Run({"schedule", Path("sorvenna.ini")});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  const QJsonObject schedule = ParseObject(compiled.out);
  EXPECT_EQ(schedule["slot"].toInt(), 0);
  // Three cycles of 20 s. The event list, by contrast, covers a single cycle: valve 1 with "1,5"
  // goes on at 1 s and off at 1 + 5 = 6 s, and the last entry is the cycle's end.
  EXPECT_EQ(schedule["total_time"].toDouble(), 60.0);
  EXPECT_EQ(schedule["total_time_f48"].toString(), "86 00 00 00 00 70");
  // The 979-pixel chart: 979 / 60 pixels per second, to Float48 precision.
  EXPECT_NEAR(schedule["pixels_per_second"].toDouble(), 979.0 / 60.0, 1e-9);
  EXPECT_EQ(schedule["events"].toArray(),
            (QJsonArray{Event(0, "00 00 00 00 00 00", 0), Event(1, "81 00 00 00 00 00", 1),
                        Event(6, "83 00 00 00 00 40", 0), Event(20, "85 00 00 00 00 20", 0)}));

  // A width of 600 pixels over 60 s gives exactly 10, which Float48 holds without rounding, so
  // here the value and its bytes can be compared exactly.
  const QJsonObject narrow = ParseObject(Run({"schedule", Path("sorvenna.ini"), "--width", "600"}).out);
  EXPECT_EQ(narrow["pixels_per_second"].toDouble(), 10.0);
  EXPECT_EQ(narrow["pixels_per_second_f48"].toString(), "84 00 00 00 00 20");
}

TEST_F(SorvennaIni, ScheduleTakesTheCurrentMethodUnlessASlotIsGiven) {
  Build(kTwoMethods, Path("two.ini"));
  // The file's current method is 1. Its valve 1, "2,6", is on from 2 to 8 s and valve 2, "5,3",
  // from 5 to 8 s, so the masks go 1, 3 and 0, and both switch off in one event.
  const QJsonArray twoValves{Event(0, "00 00 00 00 00 00", 0), Event(2, "82 00 00 00 00 00", 1),
                             Event(5, "83 00 00 00 00 20", 3), Event(8, "84 00 00 00 00 00", 0),
                             Event(20, "85 00 00 00 00 20", 0)};
  EXPECT_EQ(ParseObject(Run({"schedule", Path("two.ini")}).out)["events"].toArray(), twoValves);

  const QJsonObject slot0 = ParseObject(Run({"schedule", Path("two.ini"), "--width", "100", "--slot", "0"}).out);
  EXPECT_EQ(slot0["slot"].toInt(), 0);
  EXPECT_EQ(slot0["total_time"].toDouble(), 2.5 * 32767);
  // Valve 1 "1,5" and valve 4 "0,5,10,5" in a 2.5 s cycle: the list goes on
  // past the cycle-end entry up to the 0.0 that ends it.
  std::vector<double> times;
  std::vector<int> masks;
  for (const QJsonValue& event : slot0["events"].toArray()) {
    times.push_back(event.toObject()["time"].toDouble());
    masks.push_back(event.toObject()["mask"].toInt());
  }
  // Valve 4 is on from 0 to 5 and from 15 to 20 s, valve 1 from 1 to 6 s. The entry at 2.5 is the
  // cycle's end and repeats the mask before it, 9.
  EXPECT_EQ(times, (std::vector<double>{0, 1, 2.5, 5, 6, 15, 20}));
  EXPECT_EQ(masks, (std::vector<int>{8, 9, 9, 1, 0, 8, 0}));
}

// The usual forms: "--opt=value" or "--opt value", before or after the
// command and its file, "--" ending the options.
TEST_F(SorvennaIni, OptionsInEveryFormAndPlaceGiveTheSameSchedule) {
  Build(kTwoMethods, Path("two.ini"));
  const std::string file = Path("two.ini");
  const Outcome reference = Run({"schedule", file, "--slot", "0", "--width", "100"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  // Slot 0 is not the file's current method, so a program that ignored the option would show slot
  // 1 and fail here, before the forms are compared with this output.
  ASSERT_EQ(ParseObject(reference.out)["slot"].toInt(), 0);
  const std::vector<std::string> forms[] = {
      {"schedule", "--slot=0", "--width=100", file},
      {"--width", "100", "schedule", file, "--slot=0"},
      {"schedule", "--slot", "0", "--width=100", "--", file},
  };
  for (const std::vector<std::string>& form : forms) {
    const Outcome outcome = Run(form);
    EXPECT_EQ(outcome.status, 0) << form[0] << ' ' << form[1] << ": " << outcome.err;
    EXPECT_EQ(outcome.out, reference.out) << form[0] << ' ' << form[1];
  }
}

// Help is given even after an unknown option, with status 0 and nothing on standard error, whereas
// the same unknown option without --help is a usage error.
TEST_F(SorvennaIni, HelpAndVersionGoToStandardOutputWhereverTheyStand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"show", "-h"}, {"--bogus", "--help"}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 0) << args[0];
    EXPECT_TRUE(outcome.out.starts_with("Usage: sorvenna-ini show FILE\n  or:  sorvenna-ini schedule ")) << outcome.out;
    for (const char* named : {"schedule FILE [--slot=K] [--width=W]", "build JSON FILE", "--version", "--width=W"}) {
      EXPECT_NE(outcome.out.find(named), std::string::npos) << named;
    }
    EXPECT_EQ(outcome.err, "");
  }
  const Outcome version = Run({"schedule", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("sorvenna-ini " SORVENNA_VERSION "\nCopyright (C) ")) << version.out;
}

// Wraps the list so that an entry with empty inner braces stands for a call with no arguments.
struct UsageCase {
  std::vector<std::string> args;
};

TEST_F(SorvennaIni, WrongArgumentsGiveTheUsageAndStatus2) {
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  const std::string file = Path("sorvenna.ini");
  // Among the less obvious cases: the same option twice is refused even with equal values; slots
  // go up to 9; show takes no --slot; and after "--" the text "--slot=0" is a file name, which
  // makes two files for show.
  const UsageCase cases[] = {
      {{}},
      {{"list", file}},
      {{"show"}},
      {{"show", file, file}},
      {{"schedule"}},
      {{"schedule", file, "--slot"}},
      {{"schedule", file, "--slot", "x"}},
      {{"schedule", file, "--slot", "10"}},
      {{"schedule", file, "--slot", "-1"}},
      {{"schedule", file, "--slot", "0", "--slot", "0"}},
      {{"schedule", file, "--width", "0"}},
      {{"schedule", file, "--width", "32733"}},
      {{"schedule", file, "--height", "5"}},
      {{"build", file}},
      {{"build", file, file, file}},
      {{"show", file, "--slot=0"}},
      {{"--bogus", "show", file}},
      {{"show", "--", "--slot=0", file}},
  };
  for (const UsageCase& c : cases) {
    const Outcome outcome = Run(c.args);
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + ' ';
    EXPECT_EQ(outcome.status, 2) << shown;
    // The usage goes to standard error and standard output stays empty, so a script that reads the
    // output does not take the usage for data.
    EXPECT_NE(outcome.err.find("Usage: sorvenna-ini show FILE"), std::string::npos) << shown;
    EXPECT_EQ(outcome.out, "") << shown;
  }
}

TEST_F(SorvennaIni, UnusableFilesGiveAMessageAndStatus1) {
  // One byte less than a record, the closest length that must be refused.
  WriteText(Path("short.ini"), std::string(9574, '\0'));
  fs::create_directory(Path("folder.ini"));
  ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0644), 0);  // read, it would block: refused unopened
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  const std::vector<std::string> cases[] = {
      {"show", Path("missing.ini")},
      {"show", Path("fifo.ini")},
      {"schedule", "/dev/zero"},
      {"show", Path("short.ini")},
      {"show", Path("folder.ini")},
      {"schedule", Path("short.ini")},
      {"schedule", Path("sorvenna.ini"), "--slot", "3"},  // only slot 0 is in use
      {"build", Path("missing.json"), Path("out.ini")},
  };
  // Each failure must give one line that starts with the program's name, end with that line's line
  // feed and leave standard output empty. Run's alarm turns a read that blocks on the FIFO into
  // status 142.
  for (const auto& args : cases) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 1) << args[0] << ' ' << args[1];
    EXPECT_EQ(outcome.err.rfind("sorvenna-ini: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_NE(Run({"show", Path("short.ini")}).err.find("shorter than a settings record (9575 bytes)"),
            std::string::npos);
  // The build whose JSON file is missing must not have created its target either.
  EXPECT_FALSE(fs::exists(Path("out.ini")));
}

// The message is searched for as a part, so an entry can leave out the position or the words
// around what it is about.
struct RefusedCase {
  const char* json;
  const char* message;  // a part of the one-line message
};

TEST_F(SorvennaIni, BuildRefusesWhatDoesNotFitTheRecordAndWritesNothing) {
  const RefusedCase cases[] = {
      {"{", "The document is not JSON"},
      {"[]", "The document must be a JSON object."},
      {R"({"methods": [{"name": "123456789012345678901234567890123456789012"}]})",
       "The field methods[0].name is 42 characters long; it holds at most 41, at line 1, column 15."},
      {R"({"methods": [{"name": "Standard", "name_after_nul": "123456789012345678901234567890123"}]})",
       "The field methods[0].name_after_nul is 33 bytes long; after its text the field has room for 32"},
      {R"({"methods": [{"name": "12345678901234567890123456789012345678901", "name_after_nul": "x"}]})",
       "is 1 byte long; after its text the field has room for 0"},
      {R"({"methods": [{"valve_times_after_nul": ["", ""]}]})", "valve_times_after_nul must be an array of four"},
      {R"({"methods": [{"description": "x\u0100"}]})", "methods[0].description holds U+0100"},
      {R"({"methods": [{"name": "\ud83d\ude00"}]})", "methods[0].name holds U+1F600"},
      {R"({"methods": [{"name": "a\u0000b"}]})", "holds U+0000"},
      {R"({"methods": [{"valve_times": ["1", "2", "3"]}]})", "valve_times must be an array of four texts"},
      {R"({"methods": [{"valve_times": ["", "", "", 5]}]})", "valve_times[3] must be a text"},
      {"{\n  \"methods\": [\n    {},\n    {\"valve_times\": [\"\", \"\",\n                     \"\", 5]}]}",
       "The field methods[1].valve_times[3] must be a text, at line 5, column 26."},
      {R"({"methods": [{"cycle_count": 32768}]})", "cycle_count must be a whole number from -32768 to 32767"},
      {R"({"methods": [{"cycle_count": 2.5}]})", "cycle_count must be a whole number"},
      {R"({"methods": [{"stop_valves": 256}]})", "stop_valves must be a whole number from 0 to 255"},
      {R"({"last_method": -1})", "last_method must be a whole number from 0 to 255"},
      {R"({"interface_address": 65536})", "interface_address must be a whole number from 0 to 65535"},
      {R"({"methods": [{"cycle_time": 1e39}]})", "cycle_time must be a number within the Float48 range"},
      {R"({"methods": [{"cycle_time": "20"}]})", "cycle_time must be a number"},
      {R"({"methods": [{"cycle_time_f48": "85 00 00 00 00"}]})", "cycle_time_f48 must be six hex pairs"},
      {R"({"methods": [{"cycle_time_f48": "85-00-00-00-00-20"}]})", "cycle_time_f48 must be six hex pairs"},
      {R"({"methods": [{"slot": 10}]})", "methods[0].slot must be from 0 to 9"},
      {R"({"methods": [{"slot": 1}, {"slot": 1}]})", "Slot 1 is given twice (methods[1].slot), at line 1, column 28."},
      {R"({"methods": [{"slot": 1}], "unused_slots": [{"slot": 1}]})", "Slot 1 is given twice (unused_slots[0].slot)"},
      {R"({"unused_slots": [{"name": "x"}]})", "The object unused_slots[0] must give its slot"},
      {R"({"methods": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})", "at most ten"},
      {R"({"methods": [5]})", "methods[0] must be an object"},
      {R"({"methods": [{"cycle_tme": 5}]})", "The object methods[0] has an unknown field \"cycle_tme\""},
      {R"({"version": 2})", "The document has an unknown field \"version\", at line 1, column 2."},
      {"{\n  \"methods\": [\n    {\"name\": \"a\", \"name\": \"b\"}]}",
       "The key \"name\" is given twice in methods[0], at line 3, column 19."},
      {"{\"last_method\": 1,\n \"last\\u005fmethod\": 2}",
       "The key \"last_method\" is given twice in the document, at line 2, column 2."},
      {"{\n  \"méthods\": [}", "The document is not JSON: "},
      {"{\n  \"méthods\": [}", " at line 2, column "},
      {"{\n  \"é\": 1, \"é\": 2}", "The key \"é\" is given twice in the document, at line 2, column 11."},
  };
  const Bytes before = ImageOf(DefaultSettings());
  // The target exists before each build, so the loop shows that a refused build leaves an existing
  // file with its bytes unchanged.
  WriteRecord(Path("target.ini"), DefaultSettings());
  for (const RefusedCase& c : cases) {
    WriteText(Path("in.json"), c.json);
    const Outcome outcome = Run({"build", Path("in.json"), Path("target.ini")});
    EXPECT_EQ(outcome.status, 1) << c.json;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.json << " -> " << outcome.err;
    EXPECT_EQ(ReadBytes(Path("target.ini")), before) << c.json;
  }
  // Run has removed its captured outputs by now, so a third entry could only be something that
  // build left behind, such as a half-written temporary file.
  const std::vector<fs::path> left{fs::directory_iterator(dir_), fs::directory_iterator()};
  EXPECT_EQ(left.size(), 2u) << "only the target and the JSON file";
}

// Any 9575 bytes: texts without a NUL, bytes after the NULs, slots not in
// use that still hold something, every index and mask; show then build
// gives each file back byte for byte. Every other file is uniform noise, in
// which most texts fill their fields; the others are a quarter zeros, in
// which most texts end early and keep bytes after their NUL.
TEST_F(SorvennaIni, ShowThenBuildGivesAnyRecordBackByteForByte) {
  // A fixed seed, so the same 300 files come up in each run and a failing round can be repeated.
  std::mt19937 random(300);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes image(kSettingsRecordSize);
    const bool sparse = round % 2 == 1;
    // In odd rounds a first draw turns about one byte in four into 0; otherwise the byte is the
    // low eight bits of a draw.
    for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(sparse && random() % 4 == 0 ? 0 : random());
    image[9570] = static_cast<std::uint8_t>(round % 12);  // LastMethod: from one slot in use to all and beyond
    WriteBytes(Path("any.ini"), image);
    const Outcome shown = Run({"show", Path("any.ini")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    WriteText(Path("any.json"), shown.out);
    const Outcome built = Run({"build", Path("any.json"), Path("again.ini")});
    ASSERT_EQ(built.status, 0) << built.err;
    ASSERT_EQ(ReadBytes(Path("again.ini")), image);
  }
}

// The shape that once failed: one phase list fills its field, another keeps
// bytes after its NUL, so show lists an empty text for the full one.
TEST_F(SorvennaIni, ShowThenBuildKeepsAFullTextBesideOneWithBytesAfterItsNul) {
  TSettings settings = DefaultSettings();
  // Fills the field to its last byte, which leaves no NUL, so there is nothing after the text that
  // could be listed.
  std::fill(settings.Methods[0].ValveTimes[1].bytes.begin(), settings.Methods[0].ValveTimes[1].bytes.end(), '7');
  settings.Methods[0].ValveTimes[2].Assign("2,4,6");
  settings.Methods[0].ValveTimes[2].bytes[10] = 'x';
  WriteRecord(Path("full.ini"), settings);
  const Outcome shown = Run({"show", Path("full.ini")});
  // "2,4,6" takes bytes 0 to 4 and its NUL byte 5. What follows starts at byte 6, so the x in byte
  // 10 comes after four NULs.
  EXPECT_EQ(ParseObject(shown.out)["methods"][0]["valve_times_after_nul"].toArray(),
            (QJsonArray{"", "", QString(4, QChar(0)) + "x", ""}));
  WriteText(Path("full.json"), shown.out);
  const Outcome built = Run({"build", Path("full.json"), Path("again.ini")});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(ReadBytes(Path("again.ini")), ImageOf(settings));
}

// show's output with its cycle time edited: the edit alone builds; beside
// stored bytes that say otherwise it is refused, naming both; a pair that
// rounds to the same stored value builds.
TEST_F(SorvennaIni, BuildTakesACycleTimeOnlyWhereItAgreesWithItsStoredBytes) {
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  QJsonObject shown = ParseObject(Run({"show", Path("sorvenna.ini")}).out);
  // Puts the given method in as the document's only one, leaves the other fields as show printed
  // them, and builds. It changes shown, so the method to edit is copied out first.
  const auto build = [&](const QJsonObject& method) {
    shown["methods"] = QJsonArray{method};
    WriteText(Path("edited.json"), QJsonDocument(shown).toJson().toStdString());
    return Run({"build", Path("edited.json"), Path("edited.ini")});
  };
  QJsonObject method = shown["methods"][0].toObject();
  // Moves the method to a slot that last_method, 0, does not count as in use. It is checked and
  // written all the same, and the message must name slot 3 beside the path methods[0].
  method["slot"] = 3;
  method["cycle_time"] = 25;
  const Outcome refused = build(method);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("In slot 3 the fields methods[0].cycle_time (25) and methods[0].cycle_time_f48 "
                             "(\"85 00 00 00 00 20\", that is 20) disagree"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(Path("edited.ini")));

  method.remove("cycle_time_f48");
  ASSERT_EQ(build(method).status, 0);
  // Slot 3 starts at 3 x 957 = 2871. Byte 949 of a slot is the cycle time's exponent, unchanged
  // from 20 to 25, and byte 954 holds the top bits of the fraction: 0.5625 x 128 = 72 = 0x48.
  EXPECT_EQ(ReadBytes(Path("edited.ini")).at(3 * 957 + 949), 0x85);
  EXPECT_EQ(ReadBytes(Path("edited.ini")).at(3 * 957 + 954), 0x48);  // 25 = 1.5625 x 16

  // Near 20 the stored values lie 16 / 2^39, about 2.9e-11, apart. An excess of 1e-12 is less than
  // half of that and rounds back to 20, so number and bytes agree.
  method["cycle_time"] = 20.000000000001;  // below the last stored bit of 20
  method["cycle_time_f48"] = "85 00 00 00 00 20";
  EXPECT_EQ(build(method).status, 0);

  // 1e-10 is about 3.4 steps and rounds to three of them, 8.73e-11. The message prints the rounded
  // value with enough digits to differ from 20.
  method["cycle_time"] = 20.0000000001;  // a few stored bits above it: the message tells them apart
  const Outcome close = build(method);
  EXPECT_EQ(close.status, 1);
  EXPECT_NE(close.err.find("cycle_time (20.000000000087311) and"), std::string::npos) << close.err;  // as stored
}

// Deep nesting is refused where it passes the limit, brackets in texts do
// not count, and a text of 2 MB costs memory of its own order: a 1 MB key
// over an array of half a million elements (once a path per element).
TEST_F(SorvennaIni, BuildLimitsTheNestingAndReadsAnyShapeInMemoryOfItsSize) {
  const std::string open64(64, '['), close64(64, ']');
  const struct {
    std::string json;
    const char* message;
  } cases[] = {
      {open64 + "[" + "]" + close64,
       "The document nests objects and arrays deeper than 64 levels, at line 1, column 65."},
      {"{\"a\":\n" + open64 + close64 + "}",
       "The document nests objects and arrays deeper than 64 levels, at line 2, column 64."},
      {open64 + close64, "The document must be a JSON object."},
      {R"({"methods": [{"description": ")" + open64 + open64 + R"("}], "x": 1})",
       "The document has an unknown field \"x\""},
  };
  for (const auto& c : cases) {
    WriteText(Path("deep.json"), c.json);
    const Outcome outcome = Run({"build", Path("deep.json"), Path("deep.ini")});
    EXPECT_EQ(outcome.status, 1) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }

  // A key of 1 MiB, then two bytes per element up to 2 MiB, which makes about 524,000 elements. A
  // path with the key in it for each element would need some half a million megabytes; the bound
  // of 400 MiB leaves room for a normal parse.
  std::string wide = "{\"" + std::string(1 << 20, 'k') + "\": [0";
  while (wide.size() < (2u << 20)) wide += ",0";
  WriteText(Path("wide.json"), wide + "]}");
  const Outcome outcome = Run({"build", Path("wide.json"), Path("wide.ini")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("The document has an unknown field \"kkkk"), std::string::npos);
  EXPECT_LT(outcome.peakKilobytes, 400 * 1024) << "the tool's largest resident set, in kB";
  EXPECT_FALSE(fs::exists(Path("wide.ini")));
}

// Compares the output through a dash with that for the same file by name, so both routes must
// treat the bytes alike. With build the dash can stand for the JSON input or for the record, which
// must come out without any added text.
TEST_F(SorvennaIni, ADashStandsForStandardInputAndForStandardOutputOfBuild) {
  Build(kTwoMethods, Path("two.ini"));
  EXPECT_EQ(Run({"show", "-"}, Path("two.ini")).out, Run({"show", Path("two.ini")}).out);
  EXPECT_EQ(Run({"schedule", "-", "--slot=0"}, Path("two.ini")).out,
            Run({"schedule", Path("two.ini"), "--slot=0"}).out);
  WriteText(Path("two.json"), kTwoMethods);
  const Outcome written = Run({"build", Path("two.json"), "-"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Bytes(written.out.begin(), written.out.end()), ReadBytes(Path("two.ini")));
  EXPECT_EQ(Run({"build", "-", Path("piped.ini")}, Path("two.json")).status, 0);
  EXPECT_EQ(ReadBytes(Path("piped.ini")), ReadBytes(Path("two.ini")));

  WriteText(Path("short.ini"), "abc");
  const Outcome shortInput = Run({"show", "-"}, Path("short.ini"));
  EXPECT_EQ(shortInput.status, 1);
  // With a dash there is no file name to give, so the message has to name the source in words.
  EXPECT_EQ(shortInput.err, "sorvenna-ini: Cannot read standard input: shorter than a settings record (9575 bytes).\n");
}

// Standard output on a full disk, and a pipe whose reader has gone.
// The status of standard output, not that of a file that cannot be used.
TEST_F(SorvennaIni, AnOutputThatCannotBeWrittenEndsWithTheOutputStatus) {
  WriteRecord(Path("sorvenna.ini"), DefaultSettings());
  WriteText(Path("in.json"), "{}");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"show", Path("sorvenna.ini")},
                                               {"schedule", Path("sorvenna.ini")},
                                               {"build", Path("in.json"), "-"}}) {
    // /dev/full accepts being opened and fails each write with "No space left on device", so the
    // error appears when the program writes or flushes its output.
    const Outcome outcome = Run(args, std::nullopt, "/dev/full");
    EXPECT_EQ(outcome.status, 4) << args[0];
    EXPECT_EQ(outcome.err, "sorvenna-ini: Cannot write to standard output: No space left on device.\n") << args[0];
  }

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    execl(SORVENNA_INI_PATH, SORVENNA_INI_PATH, "show", Path("sorvenna.ini").c_str(), nullptr);
    _exit(127);
  }
  close(ends[0]);
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Either way of failing is accepted: an exit with a status other than 0, or an end by SIGPIPE,
  // for which WIFEXITED is false.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a closed pipe is no success";
}

// /dev/stdout names the process's own output: a pipe there is no file to
// replace, and neither is a FIFO.
TEST_F(SorvennaIni, BuildRefusesAPipeOrAFifoAsItsFileAndTouchesNothing) {
  WriteText(Path("in.json"), "{}");
  // The FIFO is for the second half of the test, where build is given it as an ordinary path.
  ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0644), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Forked by hand because Run connects standard output to a file, and here /dev/stdout must lead
  // to a pipe.
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    const int err = open(Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(ends[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(SORVENNA_INI_PATH, SORVENNA_INI_PATH, "build", Path("in.json").c_str(), "/dev/stdout", nullptr);
    _exit(127);
  }
  // The parent's own writing end has to be closed, or the read below would wait for data instead
  // of reporting the end with 0.
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  char byte = 0;
  EXPECT_EQ(read(ends[0], &byte, 1), 0) << "nothing written to the pipe";
  close(ends[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadText(Path("stderr.txt")).find("not a regular file"), std::string::npos) << ReadText(Path("stderr.txt"));
  // A program that replaces its target by renaming a new file over it could put a regular file in
  // the place of this link; it must still be a link.
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

  const Outcome fifo = Run({"build", Path("in.json"), Path("fifo.ini")});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, "sorvenna-ini: Cannot write " + Path("fifo.ini").string() +
                          ": not a regular file (a FIFO, a device or a socket), left as it is.\n");
  // The FIFO is refused without being replaced, and without being opened for writing in a way that
  // waits for a reader, since Run's alarm would then give status 142.
  EXPECT_TRUE(fs::is_fifo(Path("fifo.ini")));
}

// The folders on the way to the target are not created; the system's own text for the error has to
// appear in the message.
TEST_F(SorvennaIni, BuildIntoAMissingDirectoryFails) {
  WriteText(Path("in.json"), "{}");
  const Outcome outcome = Run({"build", Path("in.json"), Path("no/such/dir.ini")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("No such file or directory"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace sorvenna
