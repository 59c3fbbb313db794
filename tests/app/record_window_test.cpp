// The run record of the real window on the simulated card, whose counter
// runs on the test's clock: the rows event for event in both work modes,
// every way a run ends, nothing written without --record, and a record
// folder that goes away or fills up while the run goes on as without it.
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "record/record_csv.h"
#include "record/record_reader.h"
#include "record/sha256.h"
#include "simulated_window.h"
#include "support/case_name.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

// Valve 1 switches every 23 ms from 0.1 s on, closer than the timer's 55 ms;
// the cycle of 0.3 s ends before common work has reached all its events.
TSettings DosingSettings(bool precision, std::int16_t cycles) {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.Name.Assign("Dosing 23 ms");
  method.ValveTimes[0].Assign("0.1,0.023,0.023,0.023,0.023,0.023,0.023");
  method.ValveTimes[1].Assign("0.05,0.2");
  method.CycleTime = *Float48::TryEncode(0.3L);
  method.CycleCount.Set(cycles);
  method.StopValves = 0b0110;
  method.PauseValves = 0b0001;
  method.CleanValves = 0b1111;
  settings.PrecisionWork = precision ? 1 : 0;
  return settings;
}

class RecordWindowTest : public SimulatedWindowTest {
 protected:
  RecordWindowTest() { UseRecordFolder(records_.path().toStdString()); }

  void UseRecordFolder(const std::filesystem::path& folder, const FileCalls* calls = &FileCalls::Real()) {
    recordOptions_ = RecordOptions{
        .folder = folder, .card = "simulated", .cardSettings = "in the test", .note = "rig 2, batch 7", .calls = calls};
  }

  // The dosing method started in the given work mode; precision work polls
  // through each timer message, the card's time moving with every reading.
  TSequencerWindow& StartDosing(bool precision) {
    WriteSettings(DosingSettings(precision, cycles_));
    TSequencerWindow& window = Start();
    clockStepPerRead_ = precision ? 50'000 : 0;
    clock_.SetStepPerRead(clockStepPerRead_);
    tickMs_ = precision ? 2 : kTickMs;
    ClickRun();
    return window;
  }
  // Ticks as the timer would until the run is no longer running.
  void TickToTheEnd() {
    for (int ticks = 0; window_->View().RunState() == kRunState && Tick(tickMs_); ++ticks) {
      NoteStatus();
      ASSERT_LT(ticks, 1000);
    }
  }
  void TickTimes(int ticks) {
    for (int i = 0; i < ticks && Tick(tickMs_); ++i) NoteStatus();
  }
  void Click(int button) { QTest::mouseClick(Control<QWidget>(button), Qt::LeftButton); }
  // Each time the status line comes to speak of the record.
  void NoteStatus() {
    const std::string status = window_->Controls().GetText(kStatusText);
    if ((status == "Record cut" || status == "No record") && status != lastStatus_) recordStatuses_.push_back(status);
    lastStatus_ = status;
  }

  std::vector<std::filesystem::path> RecordFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(records_.path().toStdString())) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  static RecordedRun ReadRecord(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const RecordReadResult read = ReadRunRecord(text.str());
    EXPECT_TRUE(read.run) << file << ": " << read.error;
    return read.run.value_or(RecordedRun{});
  }
  RecordedRun OnlyRecord() const {
    const auto files = RecordFiles();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? RecordedRun{} : ReadRecord(files.front());
  }

  // The rows against the card and the compiled table: every written row is
  // the card's next latch with its mask, read from the counter at most a few
  // readings before the latch (none in common work), every planned
  // instant is the table's, every lateness follows from the two, and each
  // finished cycle has a row for each of its events, written or skipped.
  void ExpectRowsMatchTheRun(const RecordedRun& run, int finishedCycles) const {
    const Schedule& schedule = window_->View().CompiledSchedule();
    const long double cycleTime = window_->View().Settings().CurrentMethodRecord().CycleTime.Value();
    std::size_t latch = 0;
    std::vector<std::vector<int>> eventsOfCycle(static_cast<std::size_t>(finishedCycles) + 1);
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
      const RecordedRow& row = run.rows[i];
      if (row.written) {
        ASSERT_LT(latch, latched_.size()) << "row " << i;
        EXPECT_EQ(row.mask, latched_[latch].mask) << "row " << i;
        // The commands' instants come from the monotonic clock, not the card.
        if (row.Reading() && row.Planned()) {
          const long double readingToLatch = latched_[latch].seconds - static_cast<long double>(*row.Reading());
          EXPECT_GE(readingToLatch, -1e-7L) << "row " << i;
          EXPECT_LT(readingToLatch, readingsBeforeLatch_ * clockStepPerRead_ * 1e-9L + 1e-7L) << "row " << i;
        }
        ++latch;
      }
      if (row.cause != WriteCause::Event) continue;
      ASSERT_TRUE(row.Event() && row.Planned() && row.Reading()) << "row " << i;
      const auto event = static_cast<std::size_t>(*row.Event());
      EXPECT_EQ(row.mask, schedule.EventStates[event]) << "row " << i;
      const long double planned = row.cycle * cycleTime + schedule.EventTimes[event].Value();
      EXPECT_NEAR(*row.Planned(), static_cast<double>(planned), 1e-7) << "row " << i;
      if (row.written) {
        // Late after the table's instant, by the card's reading.
        EXPECT_GE(*row.Reading() - static_cast<double>(planned), -1e-7) << "row " << i;
      }
      if (row.cycle <= finishedCycles) eventsOfCycle[static_cast<std::size_t>(row.cycle)].push_back(*row.Event());
    }
    std::vector<int> allEvents;
    for (int event = 1; !schedule.EventTimes[static_cast<std::size_t>(event)].IsZero(); ++event) {
      allEvents.push_back(event);
    }
    for (int cycle = 0; cycle < finishedCycles; ++cycle) {
      EXPECT_EQ(eventsOfCycle[static_cast<std::size_t>(cycle)], allEvents) << "cycle " << cycle;
    }
  }
  static int Skipped(const RecordedRun& run) {
    return static_cast<int>(
        std::count_if(run.rows.begin(), run.rows.end(), [](const RecordedRow& row) { return !row.written; }));
  }

  QTemporaryDir records_;
  int tickMs_ = kTickMs;
  std::int16_t cycles_ = 2;
  std::int64_t clockStepPerRead_ = 0;
  static constexpr int readingsBeforeLatch_ = 4;
  std::vector<std::string> recordStatuses_;
  std::string lastStatus_;
};

TEST_F(RecordWindowTest, CommonWorkRecordsEveryEventWrittenOrSkipped) {
  StartDosing(false);
  TickToTheEnd();
  EXPECT_EQ(window_->View().RunState(), kStopState);
  const RecordedRun run = OnlyRecord();
  EXPECT_EQ(run.end, "end of run");
  EXPECT_EQ(run.Head("work mode"), "common");
  EXPECT_EQ(run.Head("method"), "Dosing 23 ms");
  EXPECT_EQ(run.Head("valve 1"), "0.1,0.023,0.023,0.023,0.023,0.023,0.023");
  EXPECT_EQ(run.Head("cycle time"), "0.3");
  EXPECT_EQ(run.Head("card"), "simulated");
  EXPECT_EQ(run.Head("card address"), "0x220");
  ExpectRowsMatchTheRun(run, 2);
  // One event per timer message: the cycle end leaves some behind.
  EXPECT_GT(Skipped(run), 0);
  EXPECT_EQ(run.rows.front().cause, WriteCause::RunStart);
  EXPECT_EQ(run.rows.back().cause, WriteCause::RunEnd);
  EXPECT_EQ(run.rows.back().mask, 0b0110);
  EXPECT_TRUE(recordStatuses_.empty());
}

TEST_F(RecordWindowTest, PrecisionWorkWritesEveryEventSoonAfterItsInstant) {
  StartDosing(true);
  TickToTheEnd();
  const RecordedRun run = OnlyRecord();
  EXPECT_EQ(run.end, "end of run");
  EXPECT_EQ(run.Head("work mode"), "precision");
  ExpectRowsMatchTheRun(run, 2);
  EXPECT_EQ(Skipped(run), 0);
  for (const RecordedRow& row : run.rows) {
    // Three readings of 50 us apart at most, or the 2 ms between two spells.
    if (row.LatenessUs()) {
      EXPECT_LT(*row.LatenessUs(), 2200.0) << *row.Event();
    }
  }
}

enum class Ending { Stop, Pause, Clean, RunAgain, OwnEnd, Exit };

struct RunEnding {
  const char* name;
  Ending ending;
  const char* how;
};

class RecordedRunEnds : public RecordWindowTest, public testing::WithParamInterface<RunEnding> {
 protected:
  void End(Ending ending) {
    switch (ending) {
      case Ending::Stop: Click(kStopButton); break;
      case Ending::Pause: Click(kPauseButton); break;
      case Ending::Clean: Click(kCleanButton); break;
      case Ending::RunAgain: Click(kRunButton); break;
      case Ending::OwnEnd: TickToTheEnd(); break;
      case Ending::Exit: window_->Command(kExitCommand); break;
    }
  }
};

TEST_P(RecordedRunEnds, LeaveTheFileCompleteAtOnce) {
  for (const bool precision : {false, true}) {
    window_.reset();
    latched_.clear();
    const auto before = std::chrono::steady_clock::now();
    StartDosing(precision);
    TickTimes(3);
    End(GetParam().ending);
    const long double realSeconds =
        std::chrono::duration<long double>(std::chrono::steady_clock::now() - before).count();
    const auto files = RecordFiles();
    ASSERT_EQ(files.size(), GetParam().ending == Ending::RunAgain ? 2u : 1u);
    // The first run's name has no number.
    const auto first = std::min_element(
        files.begin(), files.end(), [](const auto& a, const auto& b) { return a.string().size() < b.string().size(); });
    const RecordedRun run = ReadRecord(*first);
    EXPECT_EQ(run.end, GetParam().how) << precision;
    EXPECT_FALSE(run.cut);
    // The end's instant: the card's reading for the run's own end, else the
    // monotonic clock's time since Run; a command's row carries it too.
    ASSERT_TRUE(run.endSinceRun);
    const RecordedRow& last = run.rows.back();
    const Ending ending = GetParam().ending;
    if (ending == Ending::OwnEnd) {
      EXPECT_EQ(run.endSinceRun, last.Reading());
    } else {
      EXPECT_GE(*run.endSinceRun, 0);
      EXPECT_LE(*run.endSinceRun, realSeconds);
    }
    if (ending == Ending::Stop || ending == Ending::Pause || ending == Ending::Clean) {
      EXPECT_EQ(CauseWord(last.cause), GetParam().how);
      EXPECT_EQ(last.Reading(), run.endSinceRun);
    }
    EXPECT_EQ(run.Head("note"), "rig 2, batch 7");
    EXPECT_EQ(run.Head("card settings"), "in the test");
    // Saved at exit with nothing changed since Run: the file the hash names.
    if (ending == Ending::Exit) {
      std::ifstream saved(Dir() / kSettingsFileName, std::ios::binary);
      std::stringstream bytes;
      bytes << saved.rdbuf();
      const std::string file = bytes.str();
      EXPECT_EQ(file.size(), kSettingsRecordSize);
      EXPECT_EQ(run.Head("settings sha256"),
                Sha256Hex({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}));
    }
    EXPECT_EQ(run.Head("settings sha256").size(), 64u);
    EXPECT_EQ(run.Head("settings file"), (Dir() / kSettingsFileName).string());
    ExpectRowsMatchTheRun(run, GetParam().ending == Ending::OwnEnd ? 2 : 0);
    for (const auto& file : files) std::filesystem::remove(file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RecordedRunEnds,
    testing::Values(RunEnding{"Stop", Ending::Stop, "stop"}, RunEnding{"Pause", Ending::Pause, "pause"},
                    RunEnding{"Clean", Ending::Clean, "clean"}, RunEnding{"RunAgain", Ending::RunAgain, "run again"},
                    RunEnding{"OwnEnd", Ending::OwnEnd, "end of run"}, RunEnding{"Exit", Ending::Exit, "exit"}),
    CaseName());

struct ProgramEnding {
  const char* name;
  const char* why;  // none: the operator's Exit
};

void PrintTo(const ProgramEnding& tested, std::ostream* out) { *out << tested.name; }

class ProgramEndsDuringARun : public RecordWindowTest, public testing::WithParamInterface<ProgramEnding> {};

// An end the operator did not choose leaves no valve in the run's mask: the
// Stop mask is the last write, before the save, and the record says why.
// Exit is the operator's choice, and the valves keep the run's last mask.
TEST_P(ProgramEndsDuringARun, StopsTheRunFirstUnlessTheOperatorChoseExit) {
  const char* why = GetParam().why;
  StartDosing(false);
  TickTimes(3);
  const std::size_t writes = latched_.size();
  ASSERT_NE(card_.Latch(), 0b0110);
  if (why != nullptr) {
    window_->ShutdownUnasked(why);
  } else {
    window_->Command(kExitCommand);
  }
  ASSERT_TRUE(window_->HasShutDown());
  EXPECT_EQ(SavedSettings().Methods[0].Name.View(), "Dosing 23 ms");
  const RecordedRun run = OnlyRecord();
  EXPECT_FALSE(run.cut);
  ExpectRowsMatchTheRun(run, 0);
  if (why == nullptr) {
    EXPECT_EQ(latched_.size(), writes);
    EXPECT_EQ(run.end, "exit");
    return;
  }
  ASSERT_EQ(latched_.size(), writes + 1);
  EXPECT_EQ(latched_.back().mask, 0b0110);
  EXPECT_EQ(run.end, why);
  EXPECT_EQ(run.rows.back().cause, WriteCause::Stop);
  EXPECT_EQ(run.rows.back().mask, 0b0110);
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEndsDuringARun,
                         testing::Values(ProgramEnding{"Signal", "signal SIGTERM"},
                                         ProgramEnding{"SessionEnd", "session end"},
                                         ProgramEnding{"DisplayLost", "display lost"}, ProgramEnding{"Exit", nullptr}),
                         CaseName());

TEST_F(RecordWindowTest, WithoutTheOptionARunWritesNothingNew) {
  recordOptions_.reset();
  StartDosing(false);
  TickToTheEnd();
  window_->Command(kExitCommand);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{kSettingsFileName});
  EXPECT_TRUE(RecordFiles().empty());
}

// A folder made full on a small tmpfs of its own, in a mount namespace of a
// helper process, and reached through that process's root.
class FullTmpfs {
 public:
  explicit FullTmpfs(const QString& mountPoint) {
    helper_.start("unshare", {"-m", "sh", "-c",
                              "mount -t tmpfs -o size=16k none \"$0\" && head -c 12288 /dev/zero > \"$0\"/filler && "
                              "echo ready && exec sleep 120",
                              mountPoint});
    if (!helper_.waitForReadyRead(10'000) || !helper_.readAll().startsWith("ready")) return;
    folder_ = "/proc/" + std::to_string(helper_.processId()) + "/root" + mountPoint.toStdString();
  }
  ~FullTmpfs() {
    helper_.kill();
    helper_.waitForFinished(5'000);
  }
  // Empty when no tmpfs could be mounted.
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  QProcess helper_;
  std::filesystem::path folder_;
};

// The run with the record folder spoilt by `spoil` after a few messages
// switches exactly as the same run without a record, and says the cut once.
class SpoiltRecordTest : public RecordWindowTest {
 protected:
  void ExpectTheRunGoesOnAsWithout(const std::function<void()>& spoil) {
    const std::optional<RecordOptions> record = recordOptions_;
    const auto unrecorded = RunDosing(std::nullopt, [] {});
    ASSERT_FALSE(unrecorded.empty());
    const auto recorded = RunDosing(record, spoil);
    ASSERT_EQ(recorded.size(), unrecorded.size());
    // The first mask goes out before the counter restarts, at the card time
    // the run before left.
    for (std::size_t i = 1; i < recorded.size(); ++i) {
      EXPECT_EQ(recorded[i].mask, unrecorded[i].mask) << i;
      EXPECT_EQ(recorded[i].seconds, unrecorded[i].seconds) << i;
    }
    EXPECT_EQ(window_->View().RunState(), kStopState);
    EXPECT_EQ(window_->Controls().GetText(kStatusText), "Stop");
    ASSERT_EQ(recordStatuses_.size(), 1u);
    EXPECT_EQ(recordStatuses_[0], "Record cut");
  }

 private:
  std::vector<LatchWrite> RunDosing(const std::optional<RecordOptions>& record, const std::function<void()>& spoil) {
    window_.reset();
    latched_.clear();
    recordStatuses_.clear();
    recordOptions_ = record;
    StartDosing(false);
    TickTimes(4);
    spoil();
    TickToTheEnd();
    return latched_;
  }
};

TEST_F(RecordWindowTest, AFolderGoneBeforeRunIsSaidInTheStatusBoxAndTheRunGoesOn) {
  UseRecordFolder(Dir() / "gone");
  std::filesystem::create_directory(Dir() / "gone");
  WriteSettings(DosingSettings(false, cycles_));
  Start();
  std::filesystem::remove(Dir() / "gone");
  ClickRun();
  EXPECT_EQ(window_->Controls().GetText(kStatusText), "No record");
  EXPECT_TRUE(window_->TimerRunning());
  TickToTheEnd();
  EXPECT_EQ(window_->View().RunState(), kStopState);
  EXPECT_EQ(window_->Controls().GetText(kStatusText), "Stop");
}

TEST_F(SpoiltRecordTest, AFolderRemovedMidRun) {
  ExpectTheRunGoesOnAsWithout([this] { std::filesystem::remove_all(records_.path().toStdString()); });
}

TEST_F(SpoiltRecordTest, AFullTmpfs) {
  QTemporaryDir mountPoint;
  const FullTmpfs tmpfs(mountPoint.path());
  if (tmpfs.Folder().empty()) GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN for unshare -m)";
  UseRecordFolder(tmpfs.Folder());
  // The tmpfs's last free page takes the head and some rows, then no more.
  cycles_ = 8;
  const std::filesystem::path filler = tmpfs.Folder() / "filler";
  ExpectTheRunGoesOnAsWithout([] {});
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(tmpfs.Folder())) {
    if (entry.path() != filler) files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  const RecordedRun run = ReadRecord(files.front());
  EXPECT_FALSE(run.end);
  EXPECT_GT(run.rows.size(), 0u);
}

}  // namespace
}  // namespace sorvenna
