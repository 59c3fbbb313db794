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
#include "record/run_record.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// The window's part in a run, as far as the card is concerned.
class CardOnlyHost final : public RunHost, public RunServices {
 public:
  explicit CardOnlyHost(InterfaceCard& card) : card_(card) {}
  void ApplyValveMask(std::uint8_t mask) override { card_.WriteValves(mask); }
  void InvertCursor(const CursorRect&) override {}
  void SetStatusText(std::string_view) override {}
  void StartTimer() override {}
  void KillTimer() override {}
  void Beep() override {}
  void ShowError(ErrorKind) override {}
  void SetWorkModeMarks(bool) override {}

 private:
  InterfaceCard& card_;
};

// Valves 1 and 3 switch 23 ms apart, closer than a timer period.
TSettings DosingSettings() {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.Name.Assign("Dosing <23 ms> & more");
  method.ValveTimes[0].Assign("0.1,0.023,0.023,0.023,0.023,0.023,0.023");
  method.ValveTimes[2].Assign("0.05,0.046,0.046,0.046");
  method.CycleTime = *Float48::TryEncode(0.4L);
  method.CycleCount.Set(4);
  method.StopValves = 0b0101;
  return settings;
}

// A whole run to its own end on a clock that moves with every reading, the
// timer's messages 55 ms apart; the record's file.
fs::path RecordRun(const fs::path& folder, bool precision) {
  std::int64_t nowNs = 0;
  const std::int64_t stepNs = precision ? 30'000 : 1'000;
  SimulatedCard bus(0x220, [&] { return nowNs += stepNs; });
  InterfaceCard card(bus);
  CardOnlyHost host(card);
  TSettings settings = DosingSettings();
  const Schedule schedule = CompileSchedule(settings.Methods[0], 35, 1014);
  RecordSetup setup;
  setup.folder = folder;
  setup.context = [&] {
    RunContext context;
    context.method = settings.Methods[0];
    context.precision = precision;
    context.cardAddress = 0x220;
    context.card = "simulated";
    return context;
  };
  setup.wallClock = [] { return std::chrono::system_clock::now(); };
  setup.monotonic = [&] { return nowNs; };
  RunRecord record(setup);
  RunController controller(card, host, host, settings, schedule, CursorTrack{35, 1014, 300, 400},
                           [&] { return nowNs; });
  controller.SetObserver(&record);
  if (precision) controller.SelectPrecisionWork();
  controller.EnterRun();
  for (int tick = 0; controller.RunState() == kRunState && tick < 1000; ++tick) {
    const std::int64_t next = (nowNs / 55'000'000 + 1) * 55'000'000;
    nowNs = next;
    controller.RunTick();
  }
  EXPECT_EQ(controller.RunState(), kStopState);
  return record.LastFile();
}

// The rows of the file, each split at its commas (no field of a row is quoted).
std::vector<std::vector<std::string>> RowsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("#")) continue;
    if (!header) {
      header = true;
      continue;
    }
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    if (line.ends_with(",")) fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// The p-th percentile by nearest rank.
double Percentile(std::vector<double> values, int percent) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
  return values[std::max<std::size_t>(rank, 1) - 1];
}

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// The words of a printed line after its label, split at blanks.
std::vector<std::string> WordsAfter(const std::string& report, const std::string& label) {
  const std::size_t at = report.find("\n" + label);
  if (at == std::string::npos) return {};
  const std::size_t end = report.find('\n', at + 1);
  std::stringstream line(report.substr(at + 1 + label.size(), end - at - 1 - label.size()));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  Outcome outcome;
  if (!process.waitForFinished(30'000)) {
    process.kill();
    process.waitForFinished(5'000);
    return outcome;
  }
  outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  return outcome;
}

class RunReport : public testing::TestWithParam<bool> {
 protected:
  Outcome Report(const fs::path& file, const std::vector<std::string>& more = {}) const {
    QStringList arguments{"report", QString::fromStdString(file.string())};
    for (const std::string& argument : more) arguments << QString::fromStdString(argument);
    return RunProgram(SORVENNA_INI_PATH, arguments);
  }

  ScratchDir scratch_{"sorvenna-report"};
};

TEST_P(RunReport, FiguresAreThoseOfTheRowsThemselves) {
  const fs::path file = RecordRun(scratch_.Path(), GetParam());
  ASSERT_TRUE(fs::exists(file));
  const Outcome report = Report(file);
  ASSERT_EQ(report.status, 0) << report.err;

  int written = 0, skipped = 0;
  std::vector<double> lateUs, lateCounts;
  std::vector<std::vector<std::string>> timed;
  for (const auto& row : RowsOf(file)) {
    ASSERT_EQ(row.size(), 9u);
    (row[8] == "written" ? written : skipped) += 1;
    if (row[4].empty()) continue;
    lateUs.push_back(std::stod(row[4]));
    lateCounts.push_back(std::stod(row[5]));
    timed.push_back(row);
  }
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
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return std::stod(a[4]) > std::stod(b[4]); });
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
    words >> cycle >> event >> planned >> reading >> lateness;
    EXPECT_EQ(cycle, timed[i][1]) << line;
    EXPECT_EQ(planned, timed[i][3]) << line;
    EXPECT_EQ(reading, timed[i][0]) << line;
    EXPECT_EQ(lateness, timed[i][4]) << line;
  }
}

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
  auto pixelsIn = [&](int lane, Colour colour) {
    int found = 0;
    const int top = 56 + lane * 60;
    for (int y = top; y < top + 50; ++y) {
      for (int x = 80; x < 980; ++x) found += colour(picture.pixelColor(x, y)) ? 1 : 0;
    }
    return found;
  };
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
  int bars = 0;
  for (int y = 330; y < picture.height(); ++y) {
    for (int x = 80; x < 980; ++x) bars += (picture.pixel(x, y) & 0xFFFFFF) == 0x6B8FB3 ? 1 : 0;
  }
  EXPECT_GT(bars, 100);
}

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

INSTANTIATE_TEST_SUITE_P(WorkModes, RunReport, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                           return std::string(mode.param ? "Precision" : "Common");
                         });

}  // namespace
}  // namespace sorvenna
