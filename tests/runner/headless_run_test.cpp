// The runner's loop on a test card with a scripted clock: the window's
// writes, the precision loop's lateness and polling, the signals, a card
// that does not answer and a record that cannot be written.
#include "sorvenna_run/headless_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runner/scripted_rig.h"
#include "sorvenna_run/exit_status.h"
#include "support/case_name.h"
#include "support/headless_window.h"
#include "support/scratch_dir.h"
#include "ui/command_ids.h"

namespace sorvenna::runner {
namespace {

constexpr std::int64_t kCountsPerTick = 5'500;
constexpr std::uint8_t kStopMask = 0x3, kPauseMask = 0x5, kCleanMask = 0xA;

TMethod MethodOf(std::initializer_list<const char*> valves, long double cycleTime, std::int16_t cycles) {
  TMethod method;
  method.Name.Assign("Rig");
  std::size_t v = 0;
  for (const char* valve : valves) method.ValveTimes[v++].Assign(valve);
  method.CycleTime = *Float48::TryEncode(cycleTime);
  method.CycleCount.Set(cycles);
  method.StopValves = kStopMask;
  method.PauseValves = kPauseMask;
  method.CleanValves = kCleanMask;
  return method;
}

// Events 50 ms and 20 ms apart among longer phases: in common work some wait
// for a later tick and one cycle end passes over the last of them.
TMethod CrowdedMethod() { return MethodOf({"0.2,0.3", "0.3,0.2", "0.07,0.05,0.02,0.1", "0.93"}, 1.0L, 3); }
// A valve every 23 ms, none at a tick's phase twice in a row.
TMethod DenseMethod() {
  return MethodOf({"0.023,0.069,0.023,0.069,0.023", "0.046,0.069,0.023,0.069", "0.069,0.069", "0.092,0.1"}, 0.5L, 2);
}

TSettings SettingsWith(const TMethod& method) {
  TSettings settings = DefaultSettings();
  settings.Methods[0] = method;
  return settings;
}

struct RunnerRun {
  RunOutcome outcome;
  std::vector<ClockedCard::Latched> latched;
  std::string output;
  long readings = 0;
};

std::string Captured(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

struct RunnerRig {
  ScriptedTime time;
  ClockedCard bus{time};
  std::optional<RunRecordPlace> record;
  std::function<void(ClockedCard&)> beforeRun;

  RunnerRun Run(const TSettings& settings, bool precision) {
    std::FILE* out = std::tmpfile();
    RunOutput output(RunOutput::Form::Json, out, settings.CurrentMethodRecord(), settings.CurrentMethod, precision,
                     [this] { return time.Now(); });
    RunnerRun run;
    {
      HeadlessRun headless(RunSetup{bus, settings, precision, time, output, record});
      if (beforeRun) beforeRun(bus);
      run.outcome = headless.Run();
    }
    run.latched = bus.latched;
    run.readings = bus.readings;
    run.output = Captured(out);
    return run;
  }
};

// The window's run of the same settings: the real sequencer, Run pressed,
// then its timer every 55 ms until the run ends, a counter reading taking
// one count.
std::vector<ClockedCard::Latched> WindowRun(const TSettings& settings, bool precision, long* readings = nullptr) {
  TSettings stored = settings;
  stored.PrecisionWork = precision ? 1 : 0;
  reliability::StartedProgram program(stored);
  reliability::HeadlessWindow& window = program.window;
  window.clockStepNs = 10'000;
  window.bus.countsPerReading = 1;
  std::vector<ClockedCard::Latched> latched;
  window.bus.onLatch = [&](std::uint8_t mask, std::int64_t count) { latched.push_back({mask, count}); };
  window.Command(kRunCommand);
  for (std::int64_t tick = 1; window.State() == kRunState && tick < 100'000; ++tick) {
    window.card.SetCount(std::max(window.card.Count(), tick * kCountsPerTick));
    window.TimerMessage();
  }
  if (readings) *readings = window.bus.CounterReadings();
  return latched;
}

std::vector<std::uint8_t> Masks(const std::vector<ClockedCard::Latched>& latched) {
  std::vector<std::uint8_t> masks;
  for (const auto& write : latched) masks.push_back(write.mask);
  return masks;
}

// The timer message each write was made in: the counts before time 0 (the
// first mask) count as message 0.
std::vector<std::int64_t> Ticks(const std::vector<ClockedCard::Latched>& latched) {
  std::vector<std::int64_t> ticks;
  for (const auto& write : latched) ticks.push_back(write.count / kCountsPerTick);
  return ticks;
}

std::vector<std::int64_t> LatenessCounts(const std::string& json) {
  std::vector<std::int64_t> counts;
  const std::regex lateness("\"lateness_counts\":(-?[0-9]+)");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), lateness); it != std::sregex_iterator(); ++it) {
    counts.push_back(std::stoll((*it)[1]));
  }
  return counts;
}

struct SameAsWindowCase {
  const char* name;
  TMethod method;
  bool precision;
};

class SameAsWindow : public testing::TestWithParam<SameAsWindowCase> {};

TEST_P(SameAsWindow, WritesTheWindowsMasksInTheWindowsOrder) {
  const TSettings settings = SettingsWith(GetParam().method);
  RunnerRig rig;
  const RunnerRun run = rig.Run(settings, GetParam().precision);
  const std::vector<ClockedCard::Latched> window = WindowRun(settings, GetParam().precision);

  ASSERT_EQ(run.outcome.exitStatus, kRunEnded) << run.output;
  EXPECT_EQ(Masks(run.latched), Masks(window));
  EXPECT_EQ(run.latched.back().mask, kStopMask);
  // Common work writes in the same timer message as the window.
  if (!GetParam().precision) {
    EXPECT_EQ(Ticks(run.latched), Ticks(window));
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, SameAsWindow,
                         testing::Values(SameAsWindowCase{"CrowdedCommon", CrowdedMethod(), false},
                                         SameAsWindowCase{"CrowdedPrecision", CrowdedMethod(), true},
                                         SameAsWindowCase{"DenseCommon", DenseMethod(), false},
                                         SameAsWindowCase{"DensePrecision", DenseMethod(), true}),
                         CaseName{});

std::vector<std::string> RowsOf(const std::filesystem::path& folder) {
  std::vector<std::string> rows;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("# ") || line.starts_with("# end,")) rows.push_back(line);
    }
  }
  return rows;
}

// In common work the runner reads the counter when the window does, one
// count per reading on both rigs, so its record holds the window's rows.
TEST(SameAsWindow, RecordsTheWindowsRowsInCommonWork) {
  const TSettings settings = SettingsWith(CrowdedMethod());
  const auto wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); };
  ScratchDir runnerRecords("sorvenna-runner"), windowRecords("sorvenna-runner");

  RunnerRig rig;
  rig.bus.readingNs = 10'000;
  rig.record = RunRecordPlace{.folder = runnerRecords.Path(), .card = "simulated", .wallClock = wallClock};
  ASSERT_EQ(rig.Run(settings, false).outcome.exitStatus, kRunEnded);

  ScratchDir start("sorvenna-runner");
  WriteBytes(start.SettingsFile(), ImageOf(settings));
  Raster client(640, 480, reliability::kFaceColour);
  reliability::HeadlessWindow window(
      start.Path(), {}, client,
      RecordOptions{.folder = windowRecords.Path(), .card = "simulated", .wallClock = wallClock});
  ASSERT_EQ(window.Prepare(), 0);
  window.bus.countsPerReading = 1;
  window.Command(kRunCommand);
  for (std::int64_t tick = 1; window.State() == kRunState; ++tick) {
    window.card.SetCount(tick * kCountsPerTick);
    window.TimerMessage();
  }
  const std::vector<std::string> rows = RowsOf(runnerRecords.Path());
  EXPECT_GT(rows.size(), 20u);
  EXPECT_EQ(rows, RowsOf(windowRecords.Path()));
}

TEST(PrecisionLoop, WritesEachEventWithinTwoCountsAndPollsOnlyJustBeforeIt) {
  const TSettings settings = SettingsWith(DenseMethod());
  RunnerRig rig;
  const RunnerRun run = rig.Run(settings, true);
  long windowReadings = 0;
  WindowRun(settings, true, &windowReadings);

  const std::vector<std::int64_t> lateness = LatenessCounts(run.output);
  ASSERT_FALSE(lateness.empty());
  for (const std::int64_t counts : lateness) {
    EXPECT_GE(counts, 0);
    EXPECT_LE(counts, 2);
  }
  // The window polls through 53 ms of every 55; the runner sleeps between
  // its writes.
  EXPECT_LT(run.readings * 20, windowReadings) << run.readings << " readings against " << windowReadings;
  EXPECT_GT(rig.time.sleeps, 0);
}

TEST(PrecisionLoop, FollowsACounterThatRunsSlowerThanTheSystemClock) {
  // The card's counter goes at 99 % of the clock's pace: sleeping by the
  // clock alone would wake 1 % early and poll through that whole stretch.
  const TSettings settings = SettingsWith(MethodOf({"4,4"}, 10.0L, 1));
  RunnerRig rig;
  rig.bus.pace = 0.99;
  const RunnerRun run = rig.Run(settings, true);
  ASSERT_EQ(run.outcome.exitStatus, kRunEnded);
  for (const std::int64_t counts : LatenessCounts(run.output)) EXPECT_LE(counts, 2);
  EXPECT_LT(run.readings, 1000);
}

struct SignalCase {
  const char* name;
  int signal;
  std::uint8_t mask;
  const char* recordEnd;
};

class EndingSignal : public testing::TestWithParam<std::tuple<SignalCase, bool>> {};

TEST_P(EndingSignal, WritesItsStateMaskLastAndClosesTheRecord) {
  const auto [signal, precision] = GetParam();
  ScratchDir folder("sorvenna-runner");
  RunnerRig rig;
  rig.record = RunRecordPlace{.folder = folder.Path(), .card = "simulated"};
  // Mid-run: in the second cycle, between two events.
  rig.time.SendAt(rig.time.ns + 1'250'000'000, signal.signal);
  const RunnerRun run = rig.Run(SettingsWith(CrowdedMethod()), precision);

  EXPECT_EQ(run.outcome.exitStatus, 128 + signal.signal);
  EXPECT_EQ(run.outcome.how, "signal");
  ASSERT_FALSE(run.latched.empty());
  EXPECT_EQ(run.latched.back().mask, signal.mask);
  EXPECT_EQ(run.outcome.cyclesDone, 1);
  // The record's last line says how it ended and how many rows it holds.
  std::ifstream record(run.outcome.recordFile, std::ios::binary);
  std::string line, last;
  long rows = 0;
  while (std::getline(record, line)) {
    if (!line.starts_with("#") && !line.starts_with("reading_s")) ++rows;
    last = line;
  }
  // Then the end as time since Run and the wall-clock time.
  EXPECT_TRUE(last.starts_with("# end," + std::string(signal.recordEnd) + "," + std::to_string(rows) + ",")) << last;
  EXPECT_NE(run.output.find("\"type\":\"outcome\",\"outcome\":\"signal\",\"exit_status\":" +
                            std::to_string(128 + signal.signal)),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Combine(testing::Values(SignalCase{"Interrupt", SIGINT, kStopMask, "signal SIGINT"},
                                                          SignalCase{"Terminate", SIGTERM, kStopMask, "signal SIGTERM"},
                                                          SignalCase{"HangUp", SIGHUP, kStopMask, "signal SIGHUP"},
                                                          SignalCase{"User1Pauses", SIGUSR1, kPauseMask, "pause"},
                                                          SignalCase{"User2Cleans", SIGUSR2, kCleanMask, "clean"}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<SignalCase, bool>>& tested) {
                           return std::string(std::get<0>(tested.param).name) +
                                  (std::get<1>(tested.param) ? "Precision" : "Common");
                         });

TEST(EndingSignal, BeforeTheRunTouchesNoValve) {
  RunnerRig rig;
  rig.time.SendAt(0, SIGTERM);
  const RunnerRun run = rig.Run(SettingsWith(CrowdedMethod()), false);
  EXPECT_EQ(run.outcome.exitStatus, 128 + SIGTERM);
  EXPECT_TRUE(rig.bus.card.Writes().empty());
}

TEST(SilentCard, AtRunEndsWithItsStatusAndWritesNothing) {
  RunnerRig rig;
  rig.beforeRun = [](ClockedCard& bus) { bus.card.RemoveCard(); };
  const RunnerRun run = rig.Run(SettingsWith(CrowdedMethod()), true);
  EXPECT_EQ(run.outcome.exitStatus, kCardSilent);
  EXPECT_TRUE(run.latched.empty());
}

TEST(SilentCard, AtTheRunsEndLeavesTheLastMaskAndEndsWithItsStatus) {
  // The card stops answering after the last event of the only cycle; the
  // Stop that ends the run finds it so.
  RunnerRig rig;
  rig.bus.silentFromNs = rig.time.ns + 700'000'000;
  const RunnerRun run = rig.Run(SettingsWith(MethodOf({"0.2,0.3"}, 1.0L, 1)), false);
  EXPECT_EQ(run.outcome.exitStatus, kCardSilent);
  ASSERT_FALSE(run.latched.empty());
  EXPECT_NE(run.latched.back().mask, kStopMask);
}

// Every write of the record's file fails as on a full disk.
ssize_t DiskFull(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

TEST(Record, ThatCannotBeWrittenLeavesTheRunToItsEndAndItsOwnStatus) {
  static FileCalls full = FileCalls::Real();
  full.Write = DiskFull;
  ScratchDir folder("sorvenna-runner");
  RunnerRig rig;
  rig.record = RunRecordPlace{.folder = folder.Path(), .card = "simulated", .calls = &full};
  const RunnerRun run = rig.Run(SettingsWith(CrowdedMethod()), false);
  EXPECT_EQ(run.outcome.exitStatus, kRecordFailed);
  EXPECT_TRUE(run.outcome.recordFailed);
  EXPECT_EQ(run.latched.back().mask, kStopMask);
}

}  // namespace
}  // namespace sorvenna::runner
