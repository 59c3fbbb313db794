#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "card/interface_card.h"
#include "card/latch_exchanges.h"
#include "card/port_bus.h"
#include "card/run_counter.h"
#include "engine/run_controller.h"
#include "engine/schedule.h"
#include "record/run_record.h"
#include "sorvenna_run/run_output.h"
#include "sorvenna_run/run_time.h"
#include "store/file_calls.h"
#include "store/settings_record.h"

namespace sorvenna::runner {

// The timer period of common work, the window's.
inline constexpr std::int64_t kTimerPeriodNs = 55'000'000;
// Precision work sleeps until this long before the next write falls due
// and polls from there: the wake-up's own lateness, with room to spare.
inline constexpr std::int64_t kDefaultPollLeadNs = 200'000;

struct RunRecordPlace {
  std::filesystem::path folder;
  std::string card;            // the record's card name
  std::string cardSettings{};  // and what it drives
  std::string settingsFile{};
  std::string settingsSha256{};  // of the file's bytes as read
  std::string note{};
  WallClock wallClock = [] { return std::chrono::system_clock::now(); };
  const FileCalls* calls = &FileCalls::Real();
  // A module's latch exchanges: each written row waits for its reply, which
  // comes within `replyWaitNs` (two response timeouts) of the last write.
  const LatchExchanges* exchanges = nullptr;
  std::int64_t replyWaitNs = 0;
};

struct RunSetup {
  PortBus& bus;
  // The chosen method current, its cycle count as this run has it.
  TSettings settings;
  bool precision = false;
  RunTime& time;
  RunOutput& output;
  std::optional<RunRecordPlace> record;
  std::int64_t pollLeadNs = kDefaultPollLeadNs;
  // Also told of every write, as the record is: for a benchmark's figures.
  RunObserver* watcher = nullptr;
};

// One run of the current method from Run to its end, without a window: the
// run controller the window has, driven by a loop of its own.
//
// Common work is the window's: one pass every 55 ms. Precision work keeps
// the controller's rules (an event is written in the first pass after its
// instant) without the window's busy spells: the loop sleeps until shortly
// before the next write is due by the card's counter and makes passes from
// there until the write is made.
//
// An ending signal puts the valves into a state as the window's commands
// do: SIGINT, SIGTERM and SIGHUP Stop, SIGUSR1 Pause, SIGUSR2 Clean.
class HeadlessRun final : private RunHost, private RunServices {
 public:
  explicit HeadlessRun(RunSetup setup);
  ~HeadlessRun() override;
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  RunOutcome Run();

 private:
  // RunHost
  void ApplyValveMask(std::uint8_t mask) override { card_.WriteValves(mask); }
  void InvertCursor(const CursorRect&) override {}
  void MoveCursor(const CursorRect&, const CursorRect&) override {}
  void SetStatusText(std::string_view) override {}
  void SetWorkModeMarks(bool) override {}
  // RunServices
  void StartTimer() override {}
  void KillTimer() override {}
  void Beep() override {}
  void ShowError(ErrorKind, std::string_view cause) override {
    cardRefused_ = true;
    silentCause_ = cause;
  }

  class Observers;

  int CommonWork();
  int PrecisionWork();
  bool PollUntilWritten();
  int WaitAWhile(std::int64_t deadlineNs);
  void EndSpell();
  void EnterStateFor(int signal);
  RunOutcome Outcome(int signal);
  void WaitForReplies();
  RunContext ContextOfRun(const RunRecordPlace& place) const;

  TSettings settings_;
  bool precision_;
  RunTime& time_;
  RunOutput& output_;
  std::int64_t pollLeadNs_;
  InterfaceCard card_;
  RunCounter counter_;
  Schedule schedule_;
  RunController controller_;
  std::unique_ptr<RunRecord> record_;
  std::int64_t replyWaitNs_ = 0;
  std::unique_ptr<Observers> observers_;
  std::int64_t startNs_ = 0;
  bool running_ = false;
  bool cardRefused_ = false;
  std::string silentCause_;  // what the backend knows of the card's silence
  bool recordFailed_ = false;
};

// "SIGTERM" for 15.
std::string SignalName(int signal);

}  // namespace sorvenna::runner
