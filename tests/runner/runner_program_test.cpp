// sorvenna-run as a process: its JSON and progress output, the signals, the
// settings file left as it was, the card lock against a second runner and
// the window, and two rigs side by side.
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "card/card_lock.h"
#include "runner/runner_process.h"
#include "store/exit_status.h"
#include "support/child_run.h"
#include "support/scratch_dir.h"

namespace sorvenna::runner {
namespace {

// Bit 0 is valve 1: 0x3 opens valves 1 and 2, which the progress tests read as "1 on  2 on  3 off
// 4 off". The three masks differ, so the last mask written tells which state the run ended in.
constexpr std::uint8_t kStopMask = 0x3, kPauseMask = 0x5, kCleanMask = 0xA;

// Sets up method 0 only. The strings go to the valves in order from the first, and valves beyond
// the list keep their defaults. The address is the one the ports card tests rely on.
TSettings SettingsWith(std::initializer_list<const char*> valves, long double cycleTime, std::int16_t cycles,
                       std::uint16_t address = 0x220) {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  std::size_t v = 0;
  for (const char* valve : valves) method.ValveTimes[v++].Assign(valve);
  method.Name.Assign("Rig");
  method.CycleTime = *Float48::TryEncode(cycleTime);
  method.CycleCount.Set(cycles);
  method.StopValves = kStopMask;
  method.PauseValves = kPauseMask;
  method.CleanValves = kCleanMask;
  settings.InterfaceAddress.Set(address);
  return settings;
}

// A short run, and one long enough to be signalled in the middle.
TSettings ShortRun() { return SettingsWith({"0.05,0.1", "0.1,0.05"}, 0.3L, 2); }
// Thirty cycles of one second, so the run is still going when a test has reached the second cycle
// or has started another runner beside it.
TSettings LongRun() { return SettingsWith({"0.2,0.3", "0.3,0.2"}, 1.0L, 30); }

// A line that does not parse fails the test without stopping it. The object returned is then
// empty, and TypeOf gives "" for it, which matches no type.
QJsonObject Parsed(const std::string& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
  EXPECT_TRUE(document.isObject()) << line;
  return document.object();
}

std::string TypeOf(const QJsonObject& line) { return line.value("type").toString().toStdString(); }

// A folder of the test's own with its settings file and the runner's card
// locks.
class RunnerFolder {
 public:
  // The runs folder is made here even for tests that keep no record, as RecordLines iterates over
  // it and a missing folder would throw.
  explicit RunnerFolder(const TSettings& settings) {
    WriteBytes(dir.SettingsFile(), ImageOf(settings));
    std::filesystem::create_directory(Runs());
  }
  std::filesystem::path Runs() const { return dir.Path() / "runs"; }
  std::filesystem::path LockFolder() const { return dir.Path() / "sorvenna"; }
  ProcessStart Start(std::vector<std::string> arguments) const {
    ProcessStart start;
    start.arguments = std::move(arguments);
    start.workDir = dir.Path().string();
    // Moves the runtime folder, and with it the card locks, into the test's own folder, so a
    // runner of another test or of the user at this machine does not get in the way.
    start.environment = {"XDG_RUNTIME_DIR=" + dir.Path().string()};
    return start;
  }
  // The lines of the one record in runs/.
  std::vector<std::string> RecordLines() const {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(Runs())) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }

  ScratchDir dir{"sorvenna-run"};
};

// The time is kept beside the bytes because a file rewritten with the same content would show only
// there.
struct FileState {
  Bytes bytes;
  timespec modified;
};

FileState StateOf(const std::filesystem::path& file) {
  struct stat status = {};
  stat(file.c_str(), &status);
  return {ReadBytes(file), status.st_mtim};
}

// Lines up to the first write of the run's second cycle.
void ReadIntoSecondCycle(RunnerProcess& runner) {
  // The JSON counts cycles from 0, so 1 is the second cycle, unlike the progress line, which
  // starts at "cycle 1". Having read that far, the caller knows that the run is under way before
  // it sends a signal.
  while (const std::optional<std::string> line = runner.NextLine()) {
    const QJsonObject parsed = Parsed(*line);
    if (TypeOf(parsed) == "write" && parsed.value("cycle").toInt() >= 1) return;
  }
  // Reached when the output ends or a line takes too long. The failure does not stop the caller,
  // which goes on to its own checks.
  ADD_FAILURE() << "no write of the second cycle; " << runner.ErrorOutput();
}

TEST(RunnerJson, EveryLineIsAnObjectFromTheRunsStartToItsOutcome) {
  RunnerFolder folder(ShortRun());
  RunnerProcess runner(folder.Start({"--json", "--note=rig 3, morning"}));
  std::vector<QJsonObject> lines;
  while (const std::optional<std::string> line = runner.NextLine()) lines.push_back(Parsed(*line));
  // Called after the output has been read to its end; the error text in the message is only filled
  // in by this call.
  ASSERT_EQ(runner.Wait(), 0) << runner.ErrorOutput();

  // Also guards the uses of front(), back() and size() - 2 below.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(TypeOf(lines.front()), "state");
  EXPECT_EQ(lines.front().value("state").toString(), "run");
  EXPECT_EQ(lines.front().value("note").toString(), "rig 3, morning");
  EXPECT_EQ(TypeOf(lines.back()), "outcome");
  EXPECT_EQ(lines.back().value("exit_status").toInt(), 0);
  EXPECT_EQ(lines.back().value("cycles_done").toInt(), 2);
  // Below any real time, so a first write at 0 passes. Later writes may share a time but not go
  // back.
  double lastActual = -1;
  int writes = 0;
  // Stays empty when there was no write, and then the comparison with the stop mask fails instead
  // of passing by chance.
  std::optional<int> lastMask;
  for (const QJsonObject& line : lines) {
    if (TypeOf(line) != "write") continue;
    ++writes;
    for (const char* key : {"cause", "mask", "valves", "cycle", "event", "planned_s", "actual_s"}) {
      EXPECT_TRUE(line.contains(key)) << key;
    }
    EXPECT_GE(line.value("actual_s").toDouble(), lastActual);
    lastActual = line.value("actual_s").toDouble();
    lastMask = line.value("mask").toInt();
  }
  EXPECT_EQ(lines.back().value("writes").toInt(), writes);
  EXPECT_EQ(lastMask, kStopMask);
  // The stop after the last cycle is a state change of its own, just before the outcome.
  EXPECT_EQ(lines[lines.size() - 2].value("state").toString(), "stop");
}

// The name serves twice, as the test's name and as the text expected under "signal" in the
// outcome. The last field is the reason expected in the record's closing line.
struct SignalCase {
  const char* name;
  int signal;
  std::uint8_t mask;
  const char* recordEnd;
};

class RunnerSignal : public testing::TestWithParam<SignalCase> {};

// Signals a run in its second cycle, then looks at three traces of the end: the last mask written,
// the outcome line and the record. The settings file must have the same bytes and the same
// modification time as before the start.
TEST_P(RunnerSignal, WritesTheStatesMaskLastAndLeavesTheSettingsFileAlone) {
  RunnerFolder folder(LongRun());
  const FileState before = StateOf(folder.dir.SettingsFile());
  RunnerProcess runner(folder.Start({"--json", "--record=runs"}));
  ReadIntoSecondCycle(runner);
  runner.Signal(GetParam().signal);
  std::vector<QJsonObject> lines;
  while (const std::optional<std::string> line = runner.NextLine()) lines.push_back(Parsed(*line));
  // SIGINT, for example, gives 128 + 2 = 130. Wait returns the same number for a process killed
  // outright by the signal, so it is the outcome line and the record below that show an orderly
  // end.
  EXPECT_EQ(runner.Wait(), 128 + GetParam().signal) << runner.ErrorOutput();

  // Lines printed before the signal arrived are still among those read, so only the last write
  // counts. Without any write the object stays empty and its mask reads as 0, which is none of the
  // three expected.
  QJsonObject lastWrite;
  for (const QJsonObject& line : lines) {
    if (TypeOf(line) == "write") lastWrite = line;
  }
  EXPECT_EQ(lastWrite.value("mask").toInt(), GetParam().mask);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().value("signal").toString().toStdString(), GetParam().name);
  const std::vector<std::string> record = folder.RecordLines();
  ASSERT_FALSE(record.empty());
  // The comma after the reason closes the field, so a longer reason that merely begins alike does
  // not pass.
  EXPECT_TRUE(record.back().starts_with("# end," + std::string(GetParam().recordEnd) + ",")) << record.back();
  const FileState after = StateOf(folder.dir.SettingsFile());
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
  EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

// The three ending signals lead to the stop mask, while SIGUSR1 ends the run with the pause mask
// and SIGUSR2 with the clean mask.
INSTANTIATE_TEST_SUITE_P(Signals, RunnerSignal,
                         testing::Values(SignalCase{"SIGINT", SIGINT, kStopMask, "signal SIGINT"},
                                         SignalCase{"SIGTERM", SIGTERM, kStopMask, "signal SIGTERM"},
                                         SignalCase{"SIGHUP", SIGHUP, kStopMask, "signal SIGHUP"},
                                         SignalCase{"SIGUSR1", SIGUSR1, kPauseMask, "pause"},
                                         SignalCase{"SIGUSR2", SIGUSR2, kCleanMask, "clean"}),
                         [](const testing::TestParamInfo<SignalCase>& tested) { return tested.param.name; });

// Once the reader is gone, writing to the pipe raises SIGPIPE, which by default ends a process, or
// fails with EPIPE. The runner has to get past both: status 0 and a record closed with "end of
// run" show that it did.
TEST(RunnerOutput, AReaderThatGoesAwayLeavesTheRunToItsEnd) {
  RunnerFolder folder(ShortRun());
  RunnerProcess runner(folder.Start({"--json", "--record=runs"}));
  // Makes sure the runner has begun to print, so the pipe closes in the middle of its output.
  ASSERT_TRUE(runner.NextLine().has_value()) << runner.ErrorOutput();
  runner.CloseOutput();
  EXPECT_EQ(runner.Wait(), 0) << runner.ErrorOutput();
  const std::vector<std::string> record = folder.RecordLines();
  ASSERT_FALSE(record.empty());
  EXPECT_TRUE(record.back().starts_with("# end,end of run,")) << record.back();
}

TEST(RunnerOutput, OnATerminalRewritesOneProgressLine) {
  RunnerFolder folder(ShortRun());
  ProcessStart start = folder.Start({});
  start.terminal = true;
  RunnerProcess runner(start);
  // Reading ends when the runner has exited and its side of the terminal is closed, which the read
  // reports as an error and not as an end of file.
  const std::string output = runner.RestOfOutput();
  EXPECT_EQ(runner.Wait(), 0) << runner.ErrorOutput();
  // The line is rewritten in place: back to its start, cleared behind.
  EXPECT_NE(output.find("\rcycle 1 of 2  0:00."), std::string::npos) << output;
  EXPECT_NE(output.find("\rcycle 2 of 2  0:00."), std::string::npos) << output;
  EXPECT_NE(output.find("\x1b[K"), std::string::npos);
  EXPECT_NE(output.find("valves 1 on  2 off 3 off 4 off"), std::string::npos) << output;
  // One line until the end: the first line break comes just before the end's line.
  EXPECT_EQ(output.find('\n') + 1, output.find("ended: end of run, 1 on  2 on  3 off 4 off")) << output;
}

TEST(RunnerOutput, ElsewherePrintsPlainLinesAtEachCycle) {
  RunnerFolder folder(ShortRun());
  RunnerProcess runner(folder.Start({}));
  std::vector<std::string> lines;
  while (const std::optional<std::string> line = runner.NextLine()) lines.push_back(*line);
  EXPECT_EQ(runner.Wait(), 0) << runner.ErrorOutput();
  // One line for each of the two cycles and one for the end.
  ASSERT_EQ(lines.size(), 3u);
  // Two cycles of 0.3 s leave 0.6 s at the start.
  EXPECT_TRUE(lines[0].starts_with("cycle 1 of 2  0:00.0 in run, 0:00.6 left  valves")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("cycle 2 of 2")) << lines[1];
  EXPECT_EQ(lines[2], "ended: end of run, 1 on  2 on  3 off 4 off");
  for (const std::string& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos);
}

// Starts the runner as another user, who can read the settings file but not write it. An attempt
// to open it for writing would fail, so the run reaches its end only if reading is enough.
TEST(RunnerSettings, AFileTheUserMayOnlyReadRuns) {
  RunnerFolder folder(ShortRun());
  // Root's file in root's folder, readable by all: nobody else may write it.
  chmod(folder.dir.SettingsFile().c_str(), 0644);
  chmod(folder.dir.Path().c_str(), 0755);
  ProcessStart start = folder.Start({"--json"});
  // Depends on the machine: where the helper gives a reason why another user cannot get at the
  // program, the test is skipped and shows that reason.
  if (const std::string why = WhyNoOtherUserReaches(start.program); !why.empty()) GTEST_SKIP() << why;
  start.user = UnusedUid(52000);
  // The user's own runtime folder, for the simulated card's lock.
  const std::filesystem::path runtime = folder.dir.Path() / "runtime";
  std::filesystem::create_directory(runtime);
  // Must succeed before the start: with mode 0700 only the folder's owner can make a lock in it.
  // The scratch folder itself would not do, as that user may not write there.
  ASSERT_EQ(chown(runtime.c_str(), *start.user, static_cast<gid_t>(*start.user)), 0);
  chmod(runtime.c_str(), 0700);
  // Replaces the setting made by Start instead of adding a second one of the same name.
  start.environment = {"XDG_RUNTIME_DIR=" + runtime.string()};
  RunnerProcess runner(start);
  const std::string output = runner.RestOfOutput();
  EXPECT_EQ(runner.Wait(), 0) << runner.ErrorOutput();
  EXPECT_NE(output.find("\"outcome\":\"end of run\""), std::string::npos);
}

// Without RLIMIT_RTPRIO (and without the privilege the runner gives up at
// its start) the real-time priority is refused: one line says so, and the
// run goes on to its end.
TEST(RunnerPrecision, WithoutARealTimeGrantSaysSoOnceAndRuns) {
  RunnerFolder folder(ShortRun());
  RunnerProcess runner(folder.Start({"--work=precision", "--json"}));
  const std::string output = runner.RestOfOutput();
  EXPECT_EQ(runner.Wait(), 0);
  EXPECT_NE(output.find("\"work\":\"precision\""), std::string::npos);
  rlimit limit{};
  getrlimit(RLIMIT_RTPRIO, &limit);
  // The child inherits its limits from this process, so the test's own limit tells what the runner
  // was given. The skip comes after the checks that hold with or without a grant, so those are
  // made on every machine.
  if (limit.rlim_cur != 0) GTEST_SKIP() << "this machine grants a real-time priority";
  const std::string& errors = runner.ErrorOutput();
  EXPECT_TRUE(errors.starts_with("sorvenna-run: no real-time priority")) << errors;
  // Counts line breaks: exactly one means that the refusal was reported once and nothing else was
  // printed.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// The folder does hold a valid settings file under the default name, so a runner that fell back to
// it would end with 0 and be noticed here.
TEST(RunnerSettings, AMissingFileEndsWithItsOwnStatus) {
  RunnerFolder folder(ShortRun());
  RunnerProcess runner(folder.Start({"elsewhere.ini"}));
  EXPECT_EQ(runner.Wait(), kExitReadFailed);
  EXPECT_NE(runner.ErrorOutput().find("elsewhere.ini"), std::string::npos) << runner.ErrorOutput();
}

// --- One card, one driver ---------------------------------------------------

TEST(CardLock, ASecondRunnerOnTheCardIsRefusedUntilTheFirstIsKilled) {
  RunnerFolder folder(LongRun());
  auto first = std::make_unique<RunnerProcess>(folder.Start({"--json"}));
  // Waits for the first runner's output before the second is started; otherwise the two would race
  // for the lock and either could win.
  ASSERT_TRUE(first->NextLine().has_value()) << first->ErrorOutput();

  RunnerProcess second(folder.Start({"--json"}));
  EXPECT_EQ(second.Wait(), kExitCardHeld);
  // The refusal has to name the process that holds the card, so that a user can find it.
  EXPECT_NE(second.ErrorOutput().find("process " + std::to_string(first->Pid())), std::string::npos)
      << second.ErrorOutput();
  // Even with --json a refused runner prints nothing on standard output; the reason goes to
  // standard error alone.
  EXPECT_EQ(second.RestOfOutput(), "");

  // SIGKILL cannot be caught, so the first runner has no chance to tidy up. The third can start
  // only if the lock ends with the process that held it.
  first->Signal(SIGKILL);
  EXPECT_EQ(first->Wait(), 128 + SIGKILL);
  RunnerProcess third(folder.Start({"--json"}));
  ASSERT_TRUE(third.NextLine().has_value()) << third.ErrorOutput();
  // Ends the long run early instead of waiting out its thirty cycles.
  third.Signal(SIGTERM);
  EXPECT_EQ(third.Wait(), 128 + SIGTERM);
}

// The real card at 0x220, held by this test as a runner would hold it.
class HeldPortsCard : public testing::Test {
 protected:
  RunnerFolder folder{LongRun()};
  std::optional<CardLock> held;

  // No runner has been started yet, so the lock folder is made here, open to its owner only. The
  // lock's name has to be the one the programs form for the ports card at 0x220, the address
  // SettingsWith gives by default.
  void SetUp() override {
    std::filesystem::create_directory(folder.LockFolder());
    std::filesystem::permissions(folder.LockFolder(), std::filesystem::perms::owner_all);
    CardLockResult taken = TakeCardLock("lpq716-0x220", folder.LockFolder());
    ASSERT_TRUE(taken.lock.has_value()) << taken.problem;
    // Moves the lock into the fixture, since the local result goes away when SetUp returns and the
    // card has to stay held through the test's body.
    held = std::move(taken.lock);
  }
};

TEST_F(HeldPortsCard, RefusesTheWindowAndARunnerNamingTheHolder) {
  // The holder is this test process itself, so its own number is what both programs must print.
  const std::string holder = "process " + std::to_string(getpid());
  ProcessStart window = folder.Start({"--card=ports"});
  window.program = SORVENNA_WINDOW_PATH;
  // Qt's offscreen platform lets the window program start on a machine without a display.
  window.environment.push_back("QT_QPA_PLATFORM=offscreen");
  RunnerProcess refusedWindow(window);
  EXPECT_EQ(refusedWindow.Wait(), kExitCardHeld);
  EXPECT_NE(refusedWindow.ErrorOutput().find(holder), std::string::npos) << refusedWindow.ErrorOutput();

  RunnerProcess refusedRunner(folder.Start({"--card=ports"}));
  EXPECT_EQ(refusedRunner.Wait(), kExitCardHeld);
  EXPECT_NE(refusedRunner.ErrorOutput().find(holder), std::string::npos) << refusedRunner.ErrorOutput();
}

// The group's way to the real card: the launcher takes the ports and
// executes the runner on them, which meets the same lock.
TEST_F(HeldPortsCard, IsRefusedToTheRunnerStartedThroughTheLauncher) {
  // No card is named here, yet the message expected below speaks of the ports card, so choosing it
  // is the launcher's part.
  ProcessStart launcher = folder.Start({"--run", "--json"});
  launcher.program = SORVENNA_CARD_PATH;
  RunnerProcess refused(launcher);
  EXPECT_EQ(refused.Wait(), kExitCardHeld);
  // The text starts with the runner's name, which shows that the launcher did execute it and that
  // the refusal is the runner's own.
  EXPECT_NE(refused.ErrorOutput().find("sorvenna-run: the card lpq716-0x220 is driven by process " +
                                       std::to_string(getpid())),
            std::string::npos)
      << refused.ErrorOutput();

  // The argument after --run reaches the runner: the usage text is the runner's, and it comes with
  // status 0 although the card is still held.
  launcher.arguments = {"--run", "--help"};
  RunnerProcess help(launcher);
  EXPECT_TRUE(help.RestOfOutput().starts_with("Usage: sorvenna-run"));
  EXPECT_EQ(help.Wait(), 0);
}

// Started without --card=ports, the window must not be stopped by the lock on the real card.
TEST_F(HeldPortsCard, LeavesTheSimulatedWindowAlone) {
  ProcessStart window = folder.Start({});
  window.program = SORVENNA_WINDOW_PATH;
  window.environment.push_back("QT_QPA_PLATFORM=offscreen");
  RunnerProcess simulated(window);
  // Running: it catches the ending signals once it is set up.
  bool started = false;
  // Looks up to 2000 times with 10 ms between, so the window gets at least 20 s. The status file
  // is opened anew each time to get its current content.
  for (int look = 0; look < 2000 && !started; ++look) {
    std::ifstream status("/proc/" + std::to_string(simulated.Pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      // SigCgt is a hexadecimal mask of the signals a process catches, with signal n at bit n - 1.
      // SIGTERM is 15, so bit 14 is tested. Sent before the handler is in place, the signal would
      // kill the window, and Wait would give 143 instead of 0.
      if (line.starts_with("SigCgt:") && std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) started = true;
    }
    if (!started) usleep(10'000);
  }
  ASSERT_TRUE(started) << "the window did not start: " << simulated.ErrorOutput();
  simulated.Signal(SIGTERM);
  // Unlike the runner, which reports 128 + the signal, the window treats SIGTERM as an ordinary
  // way to close.
  EXPECT_EQ(simulated.Wait(), 0) << simulated.ErrorOutput();
}

// --- Several rigs on one computer ---------------------------------------------

TEST(SeveralRigs, TwoRunnersOnTwoSimulatedCardsRunSideBySideEachWithItsRecord) {
  // The two rigs differ in their folder and in their card's address, 0x220 and 0x228; the second
  // address is given both in its file and on its command line.
  RunnerFolder left(ShortRun());
  RunnerFolder right(SettingsWith({"0.1,0.05"}, 0.3L, 2, 0x228));
  // One runtime folder for both, as for one user: the locks meet there.
  ProcessStart leftStart = left.Start({"--json", "--record=runs"});
  ProcessStart rightStart = right.Start({"--json", "--record=runs", "--simulated-address=0x228"});
  // With a runtime folder each, the runners could not meet at all, and the test would pass even if
  // both used one lock.
  rightStart.environment = leftStart.environment;
  RunnerProcess leftRunner(leftStart);
  RunnerProcess rightRunner(rightStart);
  // The outputs are read one after the other, but both processes are already started, so the runs
  // themselves overlap.
  const std::string leftOutput = leftRunner.RestOfOutput();
  const std::string rightOutput = rightRunner.RestOfOutput();
  EXPECT_EQ(leftRunner.Wait(), 0) << leftRunner.ErrorOutput();
  EXPECT_EQ(rightRunner.Wait(), 0) << rightRunner.ErrorOutput();
  // Both were given the same relative "runs", which each resolves in its own working folder; a
  // record in each shows that they were kept apart.
  for (const RunnerFolder* folder : {&left, &right}) {
    const std::vector<std::string> record = folder->RecordLines();
    ASSERT_FALSE(record.empty());
    EXPECT_TRUE(record.back().starts_with("# end,end of run,")) << record.back();
  }
  EXPECT_NE(rightOutput.find("\"outcome\":\"end of run\""), std::string::npos);
  EXPECT_NE(leftOutput.find("\"outcome\":\"end of run\""), std::string::npos);
}

}  // namespace
}  // namespace sorvenna::runner
