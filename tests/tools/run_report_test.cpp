// sorvenna-ini report on runs recorded by the run controller and the run
// record on the simulated card: its figures against the rows' own columns,
// and its picture through a real SVG renderer.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "card/interface_card.h"
#include "card/simulated_card.h"
#include "engine/run_controller.h"
#include "record/record_csv.h"
#include "record/run_record.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// The window's part in a run, as far as the card is concerned.
class CardOnlyHost final : public RunHost, public RunServices {
 public:
  // Keeps a reference to the card and does not own it, so the card has to be declared before the
  // host and outlive it, as it does in RecordRun.
  explicit CardOnlyHost(InterfaceCard& card) : card_(card) {}
  // The single override with an effect. The others are empty, so a run's masks reach the card
  // while cursor, status, timer, beep and error calls go nowhere; the test sends the timer
  // messages itself.
  void ApplyValveMask(std::uint8_t mask) override { card_.WriteValves(mask); }
  void InvertCursor(const CursorRect&) override {}
  void MoveCursor(const CursorRect&, const CursorRect&) override {}
  void SetStatusText(std::string_view) override {}
  void StartTimer() override {}
  void KillTimer() override {}
  void Beep() override {}
  void ShowError(ErrorKind, std::string_view) override {}
  void SetWorkModeMarks(bool) override {}

 private:
  InterfaceCard& card_;
};

// Valves 1 and 3 switch 23 ms apart, closer than a timer period.
TSettings DosingSettings() {
  // A cycle of 0.4 s run four times, 1.6 s in all. The entries of a valve's list are spans that
  // add up: valve 1 first switches at 0.1 s and last at 0.1 + 6 x 0.023 = 0.238 s, valve 3 at 0.05
  // s and 0.188 s, so both lists end inside the cycle.
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  // The angle brackets and the ampersand are reserved in XML, so a picture that carries the name
  // renders only if they are escaped.
  method.Name.Assign("Dosing <23 ms> & more");
  method.ValveTimes[0].Assign("0.1,0.023,0.023,0.023,0.023,0.023,0.023");
  method.ValveTimes[2].Assign("0.05,0.046,0.046,0.046");
  method.CycleTime = *Float48::TryEncode(0.4L);
  method.CycleCount.Set(4);
  // Bit 0 is valve 1 and bit 2 is valve 3, so stopping writes both of these valves on.
  method.StopValves = 0b0101;
  return settings;
}

// A whole run to its own end (or Stop after `stopAfterTicks` timer
// messages) on a clock that moves with every reading, the timer's messages
// 55 ms apart; the record's file.
fs::path RecordRun(const fs::path& folder, bool precision, int stopAfterTicks = 1000) {
  // The one clock of the whole run, in nanoseconds. Card, record and controller get it through
  // lambdas that capture it by reference, so it is declared before them, and a run gives the same
  // instants each time it is repeated.
  std::int64_t nowNs = 0;
  // What a single clock reading by the card costs: 30 µs in precision work, 1 µs in common work.
  // Because time moves with each reading, code that polls the card until an instant comes does
  // reach it.
  const std::int64_t stepNs = precision ? 30'000 : 1'000;
  SimulatedCard bus(0x220, [&] { return nowNs += stepNs; });
  InterfaceCard card(bus);
  CardOnlyHost host(card);
  TSettings settings = DosingSettings();
  const Schedule schedule = CompileSchedule(settings.Methods[0], 35, 1014);
  RecordSetup setup;
  setup.folder = folder;
  // Called back by the record when it needs the run's details. It captures locals by reference,
  // which holds because the record does not outlive this function.
  setup.context = [&] {
    RunContext context;
    context.method = settings.Methods[0];
    context.precision = precision;
    context.cardAddress = 0x220;
    context.card = "simulated";
    return context;
  };
  setup.wallClock = [] { return std::chrono::system_clock::now(); };
  // Returns the clock without moving it; only the card's readings and the loop below advance time.
  setup.monotonic = [&] { return nowNs; };
  RunRecord record(setup);
  RunController controller(card, host, host, settings, schedule, CursorTrack{35, 1014, 300, 400},
                           [&] { return nowNs; });
  // Observer and work mode are both set before EnterRun, so that the record sees the run from its
  // first write and in the right mode.
  controller.SetObserver(&record);
  if (precision) controller.SelectPrecisionWork();
  controller.EnterRun();
  for (int tick = 0; controller.RunState() == kRunState && tick < stopAfterTicks; ++tick) {
    // The next multiple of 55 ms strictly after now: at 60 ms it gives 110 ms, and at exactly 55
    // ms it also gives 110 ms. A tick that itself used up more than one period therefore skips the
    // periods it passed, and time does not run backwards.
    const std::int64_t next = (nowNs / 55'000'000 + 1) * 55'000'000;
    nowNs = next;
    controller.RunTick();
  }
  // Still running here means that the tick limit was reached. The stop is put 12.345 ms after the
  // last tick, off the timer's grid, so that the end's instant differs from that of the last event
  // handled.
  if (controller.RunState() == kRunState) {
    nowNs += 12'345'000;
    controller.EnterStop();
  }
  // Holds for both ways out, the run's own end and EnterStop. ASSERT_EQ cannot stand here, since
  // it needs a function that returns void.
  EXPECT_EQ(controller.RunState(), kStopState);
  return record.LastFile();
}

// The rows of the file, each split at its commas (no field of a row is quoted).
std::vector<std::vector<std::string>> RowsOf(const fs::path& file) {
  // Lines starting with # are passed over, the first other line is taken as the column names, and
  // the rest are rows. By position, the tests use 0 for the reading, 1 the cycle, 3 the planned
  // time, 4 the lateness, 6 the mask and 8 for "written" or skipped.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    // The file is opened in binary and getline takes off the line feed alone, so the carriage
    // return would otherwise stick to the last field and "written" would not match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("#")) continue;
    if (!header) {
      header = true;
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    // getline gives no field for the nothing after a last comma: "a,b," yields two fields. The
    // empty third is added here, so that a row with an empty last column keeps its full count.
    if (line.ends_with(",")) fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// The p-th percentile by nearest rank.
double Percentile(std::vector<double> values, int percent) {
  // Works on its own copy, so the caller's order stays. The rank is rounded up: for 21 values the
  // 95th percentile is ceil(19.95) = 20, the 20th smallest, and 100 gives the largest. The lower
  // bound of 1 covers a percent of 0. The list must not be empty, which callers check first.
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
  return values[std::max<std::size_t>(rank, 1) - 1];
}

// Prints as the report does, with a set number of decimals and no exponent, so that figures can be
// compared as text: Fixed(1250, 1) is "1250.0".
std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// The words of a printed line after its label, split at blanks.
std::vector<std::string> WordsAfter(const std::string& report, const std::string& label) {
  // The line feed in the search ties the label to the start of a line, so a label on the very
  // first line is not found. A label that is missing gives an empty list, which makes the caller's
  // comparison fail. Without a closing line feed the length comes out huge and substr cuts it at
  // the end of the text.
  const std::size_t at = report.find("\n" + label);
  if (at == std::string::npos) return {};
  const std::size_t end = report.find('\n', at + 1);
  std::stringstream line(report.substr(at + 1 + label.size(), end - at - 1 - label.size()));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

// A status of -1 stands for a program that did not start, crashed or ran out of time, and so
// cannot be mistaken for an exit code.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs a program to its end and collects both outputs; QProcess buffers them while it waits, so a
// long report does not block the child. After 30 s, or if it could not start, the outcome keeps
// status -1 and empty texts.
Outcome RunProgram(const QString& program, const QStringList& arguments, const QString& input = {}) {
  QProcess process;
  if (!input.isEmpty()) process.setStandardInputFile(input);
  process.start(program, arguments);
  Outcome outcome;
  if (!process.waitForFinished(30'000)) {
    process.kill();
    process.waitForFinished(5'000);
    return outcome;
  }
  // The exit code means nothing after a crash, so the way the process ended is looked at first.
  outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  return outcome;
}

// The parameter is the work mode, true for precision. Tests of this fixture run once in each mode,
// and several use the parameter to turn an expectation around.
class RunReport : public testing::TestWithParam<bool> {
 protected:
  // Runs "report" on the file with any further arguments after it; SORVENNA_INI_PATH is a macro
  // that has to be set by the build.
  Outcome Report(const fs::path& file, const std::vector<std::string>& more = {}) const {
    QStringList arguments{"report", QString::fromStdString(file.string())};
    for (const std::string& argument : more) arguments << QString::fromStdString(argument);
    return RunProgram(SORVENNA_INI_PATH, arguments);
  }

  ScratchDir scratch_{"sorvenna-report"};
};

// Works the figures out a second time from the rows and compares them with the printed text.
// Writes and skipped events are counted over all rows, while lateness takes just the written rows
// that have both a reading and a planned time.
TEST_P(RunReport, FiguresAreThoseOfTheRowsThemselves) {
  const fs::path file = RecordRun(scratch_.Path(), GetParam());
  ASSERT_TRUE(fs::exists(file));
  const Outcome report = Report(file);
  ASSERT_EQ(report.status, 0) << report.err;

  int written = 0, skipped = 0;
  std::vector<double> lateUs, lateCounts;
  std::vector<std::vector<std::string>> timed;
  // A reference that is not const, because the lateness column is overwritten below before the row
  // is kept.
  for (auto& row : RowsOf(file)) {
    ASSERT_EQ(row.size(), 9u);
    (row[8] == "written" ? written : skipped) += 1;
    if (row[8] != "written" || row[0].empty() || row[3].empty()) continue;
    // Lateness from the instants, as the report takes it.
    const double late = std::stod(row[0]) - std::stod(row[3]);
    // The same lateness in two units: 0.00125 s is 1250 µs and 125 counts of 10 µs. Counts are
    // rounded to whole numbers, which takes away the error of subtracting two decimal fractions.
    lateUs.push_back(late * 1e6);
    lateCounts.push_back(std::round(late * 1e5));
    // Replaces the row's own lateness by the one just computed, in the form the table of latest
    // writes is expected to print.
    row[4] = Fixed(late * 1e6, 1);
    timed.push_back(row);
  }
  // Stops the test before Percentile meets an empty list or the table check below asks for five
  // rows that do not exist.
  ASSERT_GT(lateUs.size(), 20u);
  EXPECT_NE(report.out.find("Writes made: " + std::to_string(written) + ", events skipped: " + std::to_string(skipped) +
                            "\n"),
            std::string::npos)
      << report.out;
  // Common work passes events; precision work reaches them all.
  EXPECT_EQ(skipped > 0, !GetParam()) << skipped;
  EXPECT_NE(report.out.find("Lateness of the " + std::to_string(lateUs.size()) + " timed writes"), std::string::npos);
  std::vector<std::string> us, counts;
  for (const int percent : {50, 95, 99, 100}) {
    us.push_back(Fixed(Percentile(lateUs, percent), 1));
    counts.push_back(Fixed(Percentile(lateCounts, percent), 0));
  }
  EXPECT_EQ(WordsAfter(report.out, "  us"), us) << report.out;
  EXPECT_EQ(WordsAfter(report.out, "  counts"), counts) << report.out;
  // The five latest writes, latest first.
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
    // Stable, so that writes equally late keep the order of the file; the report has to list ties
    // in that order too.
    return std::stod(a[0]) - std::stod(a[3]) > std::stod(b[0]) - std::stod(b[3]);
  });
  const std::size_t worstAt = report.out.find("Latest writes:\n");
  ASSERT_NE(worstAt, std::string::npos);
  std::stringstream worst(report.out.substr(worstAt));
  std::string line;
  std::getline(worst, line);
  std::getline(worst, line);  // the column names
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(std::getline(worst, line));
    std::stringstream words(line);
    std::string cycle, event, planned, reading, lateness;
    // The event number is read to get past its column and is not compared; the other four are
    // compared as text with the row's fields.
    words >> cycle >> event >> planned >> reading >> lateness;
    EXPECT_EQ(cycle, timed[i][1]) << line;
    EXPECT_EQ(planned, timed[i][3]) << line;
    EXPECT_EQ(reading, timed[i][0]) << line;
    EXPECT_EQ(lateness, timed[i][4]) << line;
  }
}

// Draws the report's picture, turns it into a PNG with rsvg-convert and counts pixels by colour.
// The checks depend on the drawing's layout: lanes 60 pixels apart from y = 56, the plot from x =
// 80 to 979, the histogram below y = 330. A change of layout or colours must be made here as well.
TEST_P(RunReport, ThePictureRendersWithEachValvesTracesAndTheHistogram) {
  const fs::path file = RecordRun(scratch_.Path(), GetParam());
  const fs::path svg = scratch_.Path() / "run.svg";
  const fs::path png = scratch_.Path() / "run.png";
  const Outcome report = Report(file, {"--svg", svg.string()});
  ASSERT_EQ(report.status, 0) << report.err;
  const Outcome rendered =
      RunProgram("rsvg-convert", {QString::fromStdString(svg.string()), "-o", QString::fromStdString(png.string())});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const QImage picture(QString::fromStdString(png.string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), 1000);
  // Valves 1 and 3 switch: their lanes hold the planned fill and the red
  // trace; valves 2 and 4 stay off, with neither fill nor switching.
  using Colour = bool (*)(QColor);
  // Counts the matching pixels in one lane's 50 rows: lane 0 covers y 56 to 105 and lane 2 covers
  // 176 to 225.
  auto pixelsIn = [&](int lane, Colour colour) {
    int found = 0;
    const int top = 56 + lane * 60;
    for (int y = top; y < top + 50; ++y) {
      for (int x = 80; x < 980; ++x) found += colour(picture.pixelColor(x, y)) ? 1 : 0;
    }
    return found;
  };
  // An exact match, in contrast to the red test below, which takes a range of shades because a
  // thin line's edges blend with what lies under them.
  const Colour planned = [](QColor c) { return c.rgb() == QColor(0x9E, 0xC5, 0xE8).rgb(); };
  // The red trace, smoothed at its edges.
  const Colour actual = [](QColor c) { return c.red() > 180 && c.green() < 140 && c.blue() < 140; };
  for (const int lane : {0, 2}) {
    EXPECT_GT(pixelsIn(lane, planned), 100) << lane;
    EXPECT_GT(pixelsIn(lane, actual), 20) << lane;
  }
  for (const int lane : {1, 3}) {
    EXPECT_EQ(pixelsIn(lane, planned), 0) << lane;
    EXPECT_GT(pixelsIn(lane, actual), 20) << lane;  // the flat trace at off
  }
  // Skipped events are marked above their lanes; precision work skips none.
  int skippedMarks = 0;
  // Looks at the six rows directly above each lane, y 110 to 115 for lane 1, which lie outside the
  // area pixelsIn counts.
  for (int lane = 0; lane < 4; ++lane) {
    for (int y = 56 + lane * 60 - 6; y < 56 + lane * 60; ++y) {
      for (int x = 80; x < 980; ++x) skippedMarks += picture.pixel(x, y) == QColor(0xFF, 0x7F, 0x0E).rgb() ? 1 : 0;
    }
  }
  EXPECT_EQ(skippedMarks > 0, !GetParam()) << skippedMarks;
  int bars = 0;
  // The last lane ends at y = 285, so nothing from the lanes is counted here. The mask takes off
  // the alpha byte before the colour is compared.
  for (int y = 330; y < picture.height(); ++y) {
    for (int x = 80; x < 980; ++x) bars += (picture.pixel(x, y) & 0xFFFFFF) == 0x6B8FB3 ? 1 : 0;
  }
  EXPECT_GT(bars, 100);
}

// Each valve's time on and switchings, worked out here from the file's rows:
// each write holds from its reading (the first mask from 0) to the next, the
// last to the end line's instant.
TEST_P(RunReport, GivesEachValvesTimeOnAndSwitchingsToTheRunsRealEnd) {
  // Stopped by the operator between two timer messages, the end after the
  // last reading.
  const fs::path file = RecordRun(scratch_.Path(), GetParam(), 20);
  const Outcome report = Report(file);
  ASSERT_EQ(report.status, 0) << report.err;
  std::ifstream in(file, std::ios::binary);
  std::string endLine;
  for (std::string line; std::getline(in, line);) {
    // getline has already removed the line feed, so one character less drops the carriage return,
    // which would otherwise stay in the last field and spoil the search for it below.
    if (line.starts_with("# end,")) endLine = line.substr(0, line.size() - 1);  // without its CR
  }
  std::vector<std::string> end;
  std::stringstream split(endLine);
  for (std::string field; std::getline(split, field, ',');) end.push_back(field);
  // The parts used are 1, how the run ended, 3, the seconds since its start, and 4, the text
  // printed after them.
  ASSERT_EQ(end.size(), 5u) << endLine;
  EXPECT_EQ(end[1], "stop");
  const double endSeconds = std::stod(end[3]);
  std::vector<double> on(4, 0);
  std::vector<int> switches(4, 0);
  double since = 0;
  // -1 means that nothing has been written yet. The first row then sets the mask without adding
  // time on or counting a switching.
  int mask = -1;
  double lastReading = 0;
  for (const auto& row : RowsOf(file)) {
    if (row[8] != "written") continue;
    // A write without a reading, such as the run's first, is placed at the instant of the write
    // before it, or at 0.
    const double at = row[0].empty() ? since : std::stod(row[0]);
    lastReading = at;
    const int written = std::stoi(row[6]);
    for (int valve = 0; valve < 4 && mask >= 0; ++valve) {
      if (((mask >> valve) & 1) != 0) on[static_cast<std::size_t>(valve)] += at - since;
      // The exclusive or marks the valves that differ: going from 0b0001 to 0b0100 gives 0b0101,
      // one switching each for valves 1 and 3.
      if ((((mask ^ written) >> valve) & 1) != 0) ++switches[static_cast<std::size_t>(valve)];
    }
    since = at;
    mask = written;
  }
  // The Stop row carries the end's instant, after the last counter reading.
  EXPECT_EQ(lastReading, endSeconds);
  EXPECT_NE(report.out.find("Ended: stop at " + end[3] + " s, " + end[4]), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("Valves as written, to the end at " + end[3] + " s:"), std::string::npos) << report.out;
  int switched = 0;
  for (int valve = 0; valve < 4; ++valve) {
    const std::vector<std::string> words = WordsAfter(report.out, "  valve " + std::to_string(valve + 1));
    ASSERT_EQ(words.size(), 3u) << report.out;
    // The printed seconds are rounded, hence the tolerance. The share of the run is compared as
    // text and is worked out from the unrounded sum.
    EXPECT_NEAR(std::stod(words[0]), on[static_cast<std::size_t>(valve)], 1e-5) << valve;
    EXPECT_EQ(words[1], Fixed(100 * on[static_cast<std::size_t>(valve)] / endSeconds, 1)) << valve;
    EXPECT_EQ(std::stoi(words[2]), switches[static_cast<std::size_t>(valve)]) << valve;
    switched += switches[static_cast<std::size_t>(valve)];
  }
  // Guards against a run in which nothing moved, where the comparisons above would agree on zeros.
  EXPECT_GT(switched, 10);
}

TEST_P(RunReport, ReadsStandardInputAsItReadsAFile) {
  const fs::path file = RecordRun(scratch_.Path(), GetParam());
  const Outcome fromFile = Report(file);
  const Outcome piped = RunProgram(SORVENNA_INI_PATH, {"report", "-"}, QString::fromStdString(file.string()));
  ASSERT_EQ(piped.status, 0) << piped.err;
  // The first line names the source, which differs between the two calls, so it is cut off and the
  // rest must be identical.
  const auto body = [](const std::string& report) { return report.substr(report.find('\n')); };
  EXPECT_TRUE(piped.out.starts_with("Run record standard input\n")) << piped.out;
  EXPECT_EQ(body(piped.out), body(fromFile.out));
}

// Two hundred thousand rows, far more than the picture has pixel columns:
// each lane draws at most a few marks per column, and the picture is small.
TEST(RunReportPicture, DrawsNoMoreThanItsPixelsCanShow) {
  const ScratchDir scratch("sorvenna-report");
  RunContext context;
  context.method = DefaultSettings().Methods[0];
  context.card = "simulated";
  std::string text = FormatRecordHead(context);
  // About 222 rows for each of the 900 pixel columns, at one row per millisecond over 200 s.
  constexpr int kRows = 200'000;
  for (int i = 0; i < kRows; ++i) {
    const long double planned = i * 0.001L;
    // Every seventh row is a skipped event, the masks run through all sixteen values, and the
    // event number goes from 1 to 99 before the cycle counts up: row 99 is event 1 of cycle 1.
    // Each reading lies 0.3 ms after its plan.
    AppendRecordRow({.cause = WriteCause::Event,
                     .written = i % 7 != 0,
                     .mask = static_cast<std::uint8_t>(i % 16),
                     .cycle = i / 99,
                     .event = static_cast<std::uint8_t>(1 + i % 99),
                     .reading = planned + 0.0003L,
                     .planned = planned},
                    text);
  }
  text += FormatEndLine({.how = "stop", .rows = kRows, .sinceRun = kRows * 0.001L, .time = "x"});
  const fs::path file = scratch.Path() / "many.csv";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program opens it.
  std::ofstream(file, std::ios::binary) << text;
  const fs::path svg = scratch.Path() / "many.svg";
  const Outcome report = RunProgram(SORVENNA_INI_PATH, {"report", QString::fromStdString(file.string()),
                                                        "--svg=" + QString::fromStdString(svg.string())});
  ASSERT_EQ(report.status, 0) << report.err;
  const Bytes picture = ReadBytes(svg);
  const std::string drawn(picture.begin(), picture.end());
  const auto count = [&](const std::string& element) {
    std::size_t found = 0;
    for (std::size_t at = drawn.find(element); at != std::string::npos; at = drawn.find(element, at + 1)) ++found;
    return found;
  };
  constexpr std::size_t kColumns = 900;
  // Per lane: a switching mark and a skipped mark per column, one path, and
  // the fill's spans; the axes and the histogram besides.
  EXPECT_LE(count("<line") + count("<path") + count("<rect"), 4 * (3 * kColumns + 2) + 100);
  // The upper bounds alone would also pass for an empty picture; the skipped marks counted next
  // show that something was drawn.
  EXPECT_LT(picture.size(), 5'000'000u);
  EXPECT_GT(count("fill=\"#ff7f0e\""), 100u);
  const Outcome rendered = RunProgram("rsvg-convert", {QString::fromStdString(svg.string()), "-o",
                                                       QString::fromStdString((scratch.Path() / "many.png").string())});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
}

// A record's texts with line breaks, escape sequences, a bell and a C1
// control: none reaches the terminal raw, and no line of the report is forged.
TEST(RunReportTexts, ShowControlCharactersEscapedAsLsDoes) {
  const ScratchDir scratch("sorvenna-report");
  RunContext context;
  context.method = DefaultSettings().Methods[0];
  context.method.Name.Assign("A\r\nEnded: forged\x1B[2J");
  context.method.Description.Assign(
      "CSI \x9B"
      "31m in Latin-1");
  context.card = "simulated";
  context.note = "bell\x07 back\\slash";
  context.host = "rig\x7F";
  context.start = "2026-12-23T10:15:02.000+01:00";
  std::string text = FormatRecordHead(context);
  AppendRecordRow({.cause = WriteCause::RunStart,
                   .written = true,
                   .mask = 0,
                   .cycle = 0,
                   .event = 0,
                   .reading = std::nullopt,
                   .planned = 0.0L},
                  text);
  AppendRecordRow({.cause = WriteCause::Event,
                   .written = true,
                   .mask = 1,
                   .cycle = 0,
                   .event = 1,
                   .reading = 0.055L,
                   .planned = 0.05L},
                  text);
  text += FormatEndLine({.how = "end\rforged", .rows = 2, .sinceRun = 0.055L, .time = "x"});
  // The file's own name carries control characters too, since the report prints it in its first
  // line.
  const fs::path file = scratch.Path() / "A\r\n\x1B[2J.csv";
  std::ofstream(file, std::ios::binary) << text;
  const fs::path svg = scratch.Path() / "run.svg";
  const Outcome report = RunProgram(SORVENNA_INI_PATH, {"report", QString::fromStdString(file.string()),
                                                        "--svg=" + QString::fromStdString(svg.string())});
  ASSERT_EQ(report.status, 0) << report.err;
  // The line feed is left out of this list because the report's own lines need it; forged lines
  // are caught by counting those that begin with "Ended:".
  for (const char raw : {'\r', '\x1B', '\x07', '\x7F'}) {
    EXPECT_EQ(report.out.find(raw), std::string::npos) << static_cast<int>(raw) << "\n" << report.out;
  }
  // The single byte 0x9B of the record becomes the two bytes C2 9B in UTF-8, and a terminal may
  // act on that pair just as on an escape sequence.
  EXPECT_EQ(report.out.find("\xC2\x9B"), std::string::npos) << report.out;
  int endedLines = 0;
  std::stringstream lines(report.out);
  for (std::string line; std::getline(lines, line);) endedLines += line.starts_with("Ended:") ? 1 : 0;
  EXPECT_EQ(endedLines, 1) << report.out;
  // The expected forms: a letter escape where C has one (\r, \n, \a), otherwise three octal digits
  // per byte, so ESC is \033 and 0x7F is \177. A backslash is doubled, which keeps an escape apart
  // from the same characters typed into a text.
  for (const char* shown :
       {"Method \"A\\r\\nEnded: forged\\033[2J\"",
        "Description: CSI \\302\\233"
        "31m in Latin-1",
        "Note: bell\\a back\\\\slash", "Host: rig\\177", "Ended: end\\rforged at 0.05500 s", "A\\r\\n\\033[2J.csv\n"}) {
    EXPECT_NE(report.out.find(shown), std::string::npos) << shown << "\n" << report.out;
  }
  // The picture's title is XML that a renderer takes.
  const Outcome rendered = RunProgram("rsvg-convert", {QString::fromStdString(svg.string()), "-o",
                                                       QString::fromStdString((scratch.Path() / "run.png").string())});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
}

// --svg naming the record, by its name, a link or a second name, or the
// file standard input reads: refused before anything is written.
TEST(RunReportRefused, APictureThatWouldOverwriteTheRecord) {
  const ScratchDir scratch("sorvenna-report");
  const fs::path file = RecordRun(scratch.Path(), false);
  const Bytes record = ReadBytes(file);
  fs::create_symlink(file, scratch.Path() / "link.svg");
  // A hard link is an ordinary name for the same file, so comparing paths or resolving links would
  // not reveal it; the files themselves have to be compared.
  fs::create_hard_link(file, scratch.Path() / "second.svg");
  const QString name = QString::fromStdString(file.string());
  struct Case {
    QStringList arguments;
    QString input;
  };
  for (const Case& refused :
       {Case{{"report", name, "--svg=" + name}, {}},
        Case{{"report", name, "--svg", QString::fromStdString((scratch.Path() / "link.svg").string())}, {}},
        Case{{"report", name, "--svg=" + QString::fromStdString((scratch.Path() / "second.svg").string())}, {}},
        Case{{"report", "-", "--svg=" + name}, name}}) {
    const Outcome outcome = RunProgram(SORVENNA_INI_PATH, refused.arguments, refused.input);
    // Status 2, as for wrong arguments, and nothing on standard output: the refusal comes before
    // the report is printed.
    EXPECT_EQ(outcome.status, 2) << refused.arguments.join(' ').toStdString();
    EXPECT_NE(outcome.err.find("itself; name another file for the picture"), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
  }
  EXPECT_EQ(ReadBytes(file), record);
}

// Input without end or without a line break is read only so far.
TEST(RunReportRefused, EndlessInputEndsWithAnErrorAndHoldsNoMoreThanALine) {
  // The device delivers zeros without end and without a line break, so the program must give up by
  // itself at 1 MiB. If it did not, RunProgram would kill it after 30 s and the status would be
  // -1.
  const Outcome zeros = RunProgram(SORVENNA_INI_PATH, {"report", "/dev/zero"});
  EXPECT_EQ(zeros.status, 1);
  EXPECT_NE(zeros.err.find("/dev/zero: line 1: longer than 1048576 bytes"), std::string::npos) << zeros.err;
  const Outcome piped = RunProgram(SORVENNA_INI_PATH, {"report", "-"}, "/dev/zero");
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("standard input: line 1: longer than"), std::string::npos) << piped.err;
}

// Two different failures with the same status: a file that opens but whose first line is not a
// record's header, and a path that does not exist. The message has to tell them apart.
TEST(RunReportRefused, AFileThatIsNoRunRecordIsNamed) {
  const ScratchDir scratch("sorvenna-report");
  const fs::path file = scratch.Path() / "settings.csv";
  std::ofstream(file) << "a,b\n1,2\n";
  const Outcome refused = RunProgram(SORVENNA_INI_PATH, {"report", QString::fromStdString(file.string())});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("settings.csv: line 1: not the header of a run record"), std::string::npos) << refused.err;
  const Outcome missing =
      RunProgram(SORVENNA_INI_PATH, {"report", QString::fromStdString((scratch.Path() / "none").string())});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

// Makes both work modes of each RunReport test and names them by mode instead of by index.
// GoogleTest requires such names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WorkModes, RunReport, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                           return std::string(mode.param ? "Precision" : "Common");
                         });

}  // namespace
}  // namespace sorvenna
