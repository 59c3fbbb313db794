#include "sorvenna_run/headless_run.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <tuple>
#include <utility>

#include "sorvenna_run/exit_status.h"

namespace sorvenna::runner {

namespace {

constexpr long double kNsPerSecond = 1e9L;
// The progress line and the look at the counter's drift come at least this often.
constexpr std::int64_t kWaitSliceNs = 250'000'000;
// The last stretch before a polling stretch is slept with clock_nanosleep,
// which no signal cuts short; a signal waits at most this long.
constexpr std::int64_t kExactSleepNs = 2'000'000;
constexpr std::int64_t kReplyPollNs = 5'000'000;  // how often the end looks for the last replies

std::int64_t NsOf(long double seconds) { return static_cast<std::int64_t>(seconds * kNsPerSecond); }

}  // namespace

// The record and the output both watch the run. The controller's end of a
// spell is held back: the loop ends the spell itself once its polling
// stretch is over, so no file is written between two writes due close
// together.
class HeadlessRun::Observers final : public RunObserver {
 public:
  Observers(RunRecord* record, RunOutput& output, RunObserver* watcher)
      : record_(record), output_(output), watcher_(watcher) {}
  void RunStarting() override {
    if (record_) record_->RunStarting();
    output_.RunStarting();
  }
  void ValveWritten(const ValveWrite& write) override {
    if (record_) record_->ValveWritten(write);
    output_.ValveWritten(write);
    if (watcher_) watcher_->ValveWritten(write);
  }
  void SpellEnded() override {}
  void EndSpell(std::int64_t nowNs) {
    if (record_) record_->SpellEnded();
    output_.Flush(nowNs);
  }

 private:
  RunRecord* record_;
  RunOutput& output_;
  RunObserver* watcher_;
};

HeadlessRun::HeadlessRun(RunSetup setup)
    : settings_(setup.settings),
      precision_(setup.precision),
      time_(setup.time),
      output_(setup.output),
      pollLeadNs_(setup.pollLeadNs),
      card_(setup.bus),
      counter_(card_),
      schedule_(CompileSchedule(settings_.CurrentMethodRecord(), 0, 1)),
      controller_(card_, *this, *this, settings_, schedule_, CursorTrack{}, [this] { return time_.Now(); }) {
  card_.InterfaceAddress = settings_.InterfaceAddress.Get();
  if (setup.record) {
    const RunRecordPlace place = *setup.record;
    record_ = std::make_unique<RunRecord>(
        RecordSetup{.folder = place.folder,
                    .context = [this, place] { return ContextOfRun(place); },
                    .wallClock = place.wallClock,
                    .monotonic = [this] { return time_.Now(); },
                    .reportFailure =
                        [this](std::string_view, std::string_view detail) {
                          recordFailed_ = true;
                          std::fprintf(stderr, "sorvenna-run: %.*s\n", static_cast<int>(detail.size()), detail.data());
                        },
                    .calls = place.calls,
                    .exchanges = place.exchanges});
    replyWaitNs_ = place.replyWaitNs;
  }
  observers_ = std::make_unique<Observers>(record_.get(), output_, setup.watcher);
  controller_.SetObserver(observers_.get());
  // The controller makes one pass per RunTick; precision work is this
  // loop's, which calls it when a write falls due.
  controller_.SelectCommonWork();
}

HeadlessRun::~HeadlessRun() = default;

RunContext HeadlessRun::ContextOfRun(const RunRecordPlace& place) const {
  return {.method = settings_.CurrentMethodRecord(),
          .slot = settings_.CurrentMethod,
          .precision = precision_,
          .cardAddress = card_.InterfaceAddress,
          .card = place.card,
          .cardSettings = place.cardSettings,
          .settingsFile = place.settingsFile,
          .settingsSha256 = place.settingsSha256,
          .note = place.note,
          .host = HostName(),
          .start = {}};
}

RunOutcome HeadlessRun::Run() {
  // A signal that came before the run began touches no valve.
  startNs_ = time_.Now();
  if (const int signal = time_.WaitUntil(startNs_); signal != 0) return Outcome(signal);
  controller_.EnterRun();
  if (cardRefused_) return Outcome(0);
  running_ = true;
  startNs_ = time_.Now();
  output_.Started(startNs_);
  EndSpell();
  const int signal = precision_ ? PrecisionWork() : CommonWork();
  if (signal != 0) EnterStateFor(signal);
  return Outcome(signal);
}

RunOutcome HeadlessRun::Outcome(int signal) {
  WaitForReplies();
  // A run the card's silence left running ends here: its record says "exit".
  if (record_) record_->EndOfProgram();
  RunOutcome outcome;
  outcome.cyclesDone = controller_.CycleIndex();
  if (record_ && !record_->LastFile().empty()) outcome.recordFile = record_->LastFile().string();
  outcome.recordFailed = recordFailed_;
  if (cardRefused_) {
    outcome.how = "card silent";
    outcome.cardFault = silentCause_;
    outcome.exitStatus = kCardSilent;
  } else if (signal != 0) {
    outcome.how = running_ ? "signal" : "signal before the run";
    outcome.exitStatus = kSignalBase + signal;
    outcome.signal = SignalName(signal);
  } else {
    outcome.how = "end of run";
    outcome.exitStatus = recordFailed_ ? kRecordFailed : kRunEnded;
  }
  output_.Finished(outcome, time_.Now());
  return outcome;
}

void HeadlessRun::EnterStateFor(int signal) {
  if (signal == SIGUSR1) {
    controller_.EnterPause();
  } else if (signal == SIGUSR2) {
    controller_.EnterClean();
  } else {
    // As the window ends unasked: the Stop mask with no box to wait for,
    // and the record's last line naming the signal.
    if (record_) record_->EndWith("signal " + SignalName(signal));
    if (!controller_.StopForProgramEnd()) ShowError(ErrorKind::Interface, card_.WhyNoAnswer().Text());
  }
  EndSpell();
}

void HeadlessRun::EndSpell() { observers_->EndSpell(time_.Now()); }

// Over a module the last rows wait for their replies, which the bus's thread
// brings within two response timeouts: the record then ends with them rather
// than with rows that say no reply came yet. A second signal ends the wait.
void HeadlessRun::WaitForReplies() {
  if (!record_ || replyWaitNs_ <= 0) return;
  const std::int64_t deadline = time_.Now() + replyWaitNs_;
  record_->SpellEnded();
  while (record_->HoldsRows() && time_.Now() < deadline) {
    if (time_.WaitUntil(std::min(deadline, time_.Now() + kReplyPollNs)) != 0) return;
    record_->SpellEnded();
  }
}

int HeadlessRun::WaitAWhile(std::int64_t deadlineNs) {
  const int signal = time_.WaitUntil(std::min(deadlineNs, time_.Now() + kWaitSliceNs));
  if (signal != 0) return signal;
  output_.Tick(time_.Now());
  return 0;
}

// The window's timer: a pass every 55 ms from time 0. Ticks the loop fell
// behind on are not made up one after another, as a timer's are not.
int HeadlessRun::CommonWork() {
  std::int64_t tick = 1;
  while (controller_.RunState() == kRunState && !cardRefused_) {
    const std::int64_t deadline = startNs_ + tick * kTimerPeriodNs;
    while (time_.Now() < deadline) {
      if (const int signal = WaitAWhile(deadline); signal != 0) return signal;
    }
    controller_.RunTick();
    EndSpell();
    tick = std::max(tick + 1, (time_.Now() - startNs_) / kTimerPeriodNs + 1);
  }
  return 0;
}

int HeadlessRun::PrecisionWork() {
  while (controller_.RunState() == kRunState && !cardRefused_) {
    const std::optional<long double> due = controller_.NextDueInstant();
    const std::optional<Float48> reading = counter_.ReadSeconds();
    if (!due || !reading) {
      // A card that does not answer gives no time: the controller waits for
      // it, a timer period at a time, as the window's does.
      if (const int signal = WaitAWhile(time_.Now() + kTimerPeriodNs); signal != 0) return signal;
      controller_.RunTick();
      EndSpell();
      continue;
    }
    // Measured against the card's counter each time, so that a counter
    // running apart from the system's clock is followed.
    const std::int64_t sleepNs = NsOf(*due - reading->Value()) - pollLeadNs_;
    if (sleepNs > kExactSleepNs) {
      if (const int signal = WaitAWhile(time_.Now() + sleepNs - kExactSleepNs); signal != 0) return signal;
      // The one wait no spell's end follows: rows whose replies came since
      // go to the file while the run sleeps.
      if (record_) record_->SpellEnded();
      continue;
    }
    if (sleepNs > 0) time_.SleepUntil(time_.Now() + sleepNs);
    const bool written = PollUntilWritten();
    EndSpell();
    // A counter that stands still would keep the loop polling: it looks
    // again a timer period later.
    if (!written) {
      if (const int signal = WaitAWhile(time_.Now() + kTimerPeriodNs); signal != 0) return signal;
    }
  }
  return 0;
}

// Passes until the controller has written (the next event, a new cycle, the
// end), bounded by a timer period of real time in case the counter stands.
bool HeadlessRun::PollUntilWritten() {
  const auto position = [this] {
    return std::tuple(controller_.NextEvent(), controller_.CycleIndex(), controller_.RunState());
  };
  const auto before = position();
  const std::int64_t limit = time_.Now() + kTimerPeriodNs;
  do {
    controller_.RunTick();
  } while (position() == before && !cardRefused_ && time_.Now() < limit);
  return position() != before;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace sorvenna::runner
