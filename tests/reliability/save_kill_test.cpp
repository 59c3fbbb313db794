// A save killed at any moment: a child process saves a new record over the
// old one and dies, either on cue right after one of its file calls or by a
// SIGKILL from this process at a random instant. After every death the file
// holds the old record or the new one, byte for byte, and loads.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "reliability/sample_records.h"
#include "reliability/scripted_file_calls.h"
#include "store/settings_file.h"
#include "support/scratch_dir.h"

namespace sorvenna::reliability {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRoundsOnCue = 20;
constexpr int kRandomKills = 300;

struct Tally {
  int oldRecord = 0;
  int newRecord = 0;
  int noFile = 0;
  int anythingElse = 0;
  int leftTemporaries = 0;  // deaths between creating the temporary and the rename
  int completed = 0;        // saves that ended before the kill came

  int Outcomes() const { return oldRecord + newRecord + noFile + anythingElse; }
};

class KilledSave : public testing::Test {
 protected:
  // Forks a child that saves the new record and reports success by its exit
  // status. It writes a byte to readyFd just before the save starts and
  // another right after it.
  pid_t StartSaver(const FilePlan& plan, const FileCalls& calls, int readyFd) const {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    StartPlan(plan);
    const char ready = 1;
    if (readyFd >= 0 && write(readyFd, &ready, 1) != 1) _exit(2);
    const int code = SaveSettings(dir_.Path(), after_, calls).code;
    if (readyFd >= 0 && write(readyFd, &ready, 1) != 1) _exit(2);
    _exit(code == 0 ? 0 : 1);
  }

  static int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  // Judges what the death left, counts it and puts the old record back.
  void Judge(Tally& tally, bool oldFileExpected) {
    const Bytes found = ReadBytes(dir_.SettingsFile());
    if (!FileExists(dir_.SettingsFile())) {
      ++(oldFileExpected ? tally.anythingElse : tally.noFile);
    } else if (found == before_ && oldFileExpected) {
      ++tally.oldRecord;
    } else if (found == ImageOf(after_)) {
      ++tally.newRecord;
    } else {
      ++tally.anythingElse;
    }
    if (FileExists(dir_.SettingsFile())) {
      EXPECT_EQ(LoadSettings(dir_.Path()).errorCode, 0);
    }
    tally.leftTemporaries += dir_.RemoveAllButSettingsFile();
    if (oldFileExpected) {
      WriteBytes(dir_.SettingsFile(), before_);
    } else {
      std::filesystem::remove(dir_.SettingsFile());
    }
  }

  // The file calls of one save that goes through, over an earlier file or not.
  std::size_t CallsPerSave(bool overEarlierFile = true) {
    ScratchDir scratch;
    if (overEarlierFile) WriteBytes(scratch.SettingsFile(), before_);
    StartPlan({});
    EXPECT_EQ(SaveSettings(scratch.Path(), after_, ScriptedCalls()).code, 0);
    return CallsMade().size();
  }

  // Forks a saver and waits for its ready byte; the pid of the running child
  // and the pipe's reading end, or -1.
  std::pair<pid_t, int> StartReadySaver() const {
    int ready[2];
    if (pipe(ready) != 0) return {-1, -1};
    const pid_t pid = StartSaver({}, FileCalls::Real(), ready[1]);
    close(ready[1]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) {
      close(ready[0]);
      return {-1, -1};
    }
    return {pid, ready[0]};
  }

  // How long a save takes in a child here, the median of a few: the window
  // the kills are spread over.
  Clock::duration UndisturbedSave() {
    std::vector<Clock::duration> times;
    for (int i = 0; i < 5; ++i) {
      const auto [pid, pipe] = StartReadySaver();
      const auto start = Clock::now();
      char byte = 0;
      EXPECT_EQ(read(pipe, &byte, 1), 1);
      times.push_back(Clock::now() - start);
      close(pipe);
      EXPECT_EQ(Wait(pid), 0);
    }
    WriteBytes(dir_.SettingsFile(), before_);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  static void Print(const char* what, const Tally& tally) {
    std::printf(
        "[ counts   ] %s: %d outcomes, old record %d, new record %d, no file %d, anything else %d; "
        "temporaries left %d, saves finished first %d\n",
        what, tally.Outcomes(), tally.oldRecord, tally.newRecord, tally.noFile, tally.anythingElse,
        tally.leftTemporaries, tally.completed);
  }

  ScratchDir dir_;
  Bytes before_ = ImageOf(RecordOnDisk());
  TSettings after_ = RecordToSave();
};

TEST_F(KilledSave, DiesAfterEachFileCallLeavingTheOldRecordOrTheNewOne) {
  const std::size_t calls = CallsPerSave();
  WriteBytes(dir_.SettingsFile(), before_);
  Tally tally;
  for (int round = 0; round < kRoundsOnCue; ++round) {
    for (std::size_t step = 0; step < calls; ++step) {
      const int status = Wait(StartSaver({{}, step}, ScriptedCalls(), -1));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kDiedOnCue) << "step " << step;
      Judge(tally, true);
    }
  }
  Print("exit after each file call", tally);
  EXPECT_EQ(tally.anythingElse, 0);
  EXPECT_EQ(tally.Outcomes(), kRoundsOnCue * static_cast<int>(calls));
  // Deaths before the rename keep the old record; the rename is one of the
  // calls, so both outcomes occur.
  EXPECT_GT(tally.oldRecord, 0);
  EXPECT_GT(tally.newRecord, 0);
}

TEST_F(KilledSave, WithoutAnEarlierFileDiesLeavingNoFileOrTheNewOne) {
  const std::size_t calls = CallsPerSave(false);
  std::filesystem::remove(dir_.SettingsFile());
  Tally tally;
  for (std::size_t step = 0; step < calls; ++step) {
    const int status = Wait(StartSaver({{}, step}, ScriptedCalls(), -1));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kDiedOnCue) << "step " << step;
    Judge(tally, false);
  }
  Print("exit after each file call, no earlier file", tally);
  EXPECT_EQ(tally.anythingElse, 0);
  EXPECT_GT(tally.noFile, 0);
  EXPECT_GT(tally.newRecord, 0);
}

TEST_F(KilledSave, SigkillAtARandomInstantLeavesTheOldRecordOrTheNewOne) {
  WriteBytes(dir_.SettingsFile(), before_);
  const auto window = UndisturbedSave() * 3 / 2;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<Clock::rep> delay(0, window.count());
  Tally tally;
  for (int kill = 0; kill < kRandomKills; ++kill) {
    const auto [pid, pipe] = StartReadySaver();
    ASSERT_GT(pid, 0);
    // A busy wait: a sleep would be far too coarse for a save this short.
    const auto deadline = Clock::now() + Clock::duration(delay(random));
    while (Clock::now() < deadline) {
    }
    ::kill(pid, SIGKILL);
    const int status = Wait(pid);
    close(pipe);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      ++tally.completed;
    }
    Judge(tally, true);
  }
  std::printf("[ counts   ] kill window %lld us\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(window).count()));
  Print("SIGKILL at a random instant", tally);
  EXPECT_EQ(tally.anythingElse, 0);
  EXPECT_EQ(tally.Outcomes(), kRandomKills);
}

}  // namespace
}  // namespace sorvenna::reliability
