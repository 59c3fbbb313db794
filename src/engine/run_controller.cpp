#include "engine/run_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace sorvenna {

namespace {

// The Float48 nearest to 0.053 s.
const Float48 kPrecisionDwell = Float48::FromBytes({0x7C, 0x02, 0x2B, 0x87, 0x16, 0x59});

// Events live at indices 1..99; index 100 always holds the 0.0 that ends a
// full table, so the next event never points past it.
constexpr std::size_t kLastEventIndex = kEventEntries - 2;

constexpr long double kNsPerSecond = 1e9L;

// Nearest integer, halves to even, held to the 32-bit range.
std::int32_t NearestEven32(long double value) {
  const long double rounded = std::nearbyint(value);
  if (rounded >= static_cast<long double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (rounded <= static_cast<long double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

std::int16_t Low16(std::uint32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

MonotonicClock SteadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

RunController::RunController(InterfaceCard& card, RunHost& host, RunServices& services, TSettings& settings,
                             const Schedule& schedule, CursorTrack track, MonotonicClock clock)
    : card_(card),
      counter_(card),
      host_(host),
      services_(services),
      settings_(settings),
      schedule_(schedule),
      track_(track),
      clock_(std::move(clock)) {
  cursor_.top = track.top;
  cursor_.bottom = track.bottom;
}

bool RunController::CardAnswers() {
  if (card_.CardPresent()) return true;
  errorBoxOpen_ = true;
  services_.ShowError(ErrorKind::Interface, card_.WhyNoAnswer().Text());
  errorBoxOpen_ = false;
  return false;
}

void RunController::EnterRun() {
  if (!CardAnswers()) return;
  if (observer_) observer_->RunStarting();
  runState_ = kRunState;
  host_.SetStatusText("Run");
  services_.StartTimer();
  StartCycle({.cause = WriteCause::RunStart, .cycle = 0, .event = 0, .reading = std::nullopt, .planned = 0.0L});
  cycleIndex_ = 0;
  // The counter restarts last: this instant is time 0 of the run.
  counter_.Restart();
  // Precision work promises switching between timer messages; left to the
  // first message, the run's first period would go unpolled. Its first spell
  // therefore starts here, as a message delivered at once would.
  if (!precisionDwell_.IsZero()) {
    RunTick();
  } else if (observer_) {
    observer_->SpellEnded();
  }
}

void RunController::EnterStop() { EnterStateByCommand(kStopState, "Stop", WriteCause::Stop); }
void RunController::EnterPause() { EnterStateByCommand(kPauseState, "Pause", WriteCause::Pause); }
void RunController::EnterClean() { EnterStateByCommand(kCleanState, "Clean", WriteCause::Clean); }

void RunController::EnterStateByCommand(RunStateCode state, std::string_view word, WriteCause cause) {
  EnterState(state, word, {.cause = cause, .cycle = cycleIndex_, .event = {}, .reading = {}, .planned = {}});
  if (observer_) observer_->SpellEnded();
}

bool RunController::TryEnterStop(const ValveWrite& write) { return EnterState(kStopState, "Stop", write); }

bool RunController::StopForProgramEnd() {
  if (runState_ != kRunState || !card_.CardPresent()) return false;
  SwitchTo(kStopState, "Stop",
           {.cause = WriteCause::Stop, .cycle = cycleIndex_, .event = {}, .reading = {}, .planned = {}});
  return true;
}

bool RunController::EnterState(RunStateCode state, std::string_view word, ValveWrite write) {
  if (!CardAnswers()) return false;
  SwitchTo(state, word, write);
  return true;
}

void RunController::SwitchTo(RunStateCode state, std::string_view word, const ValveWrite& write) {
  if (runState_ == kRunState) EraseCursor();
  services_.KillTimer();
  runState_ = state;
  Write(Method().*HeldMask(state), write);
  host_.SetStatusText(word);
}

void RunController::Write(std::uint8_t mask, ValveWrite write) {
  host_.ApplyValveMask(mask);
  if (observer_ == nullptr) return;
  write.mask = mask;
  observer_->ValveWritten(write);
}

void RunController::RunTick() {
  Poll();
  if (observer_) observer_->SpellEnded();
}

void RunController::Poll() {
  // A card that does not answer gives no time: nothing is due, and a mask
  // written now would be lost. The run goes on when it answers again.
  const std::optional<Float48> t0 = counter_.ReadSeconds();
  if (!t0) return;
  const std::int64_t spellStart = clock_();
  MoveCursor(*t0);
  for (;;) {
    const std::optional<Float48> t = counter_.ReadSeconds();
    if (!t || MakePass(*t) == PassOutcome::RunEnded) return;
    const std::optional<Float48> t2 = counter_.ReadSeconds();
    if (!t2 || !SpellGoesOn(*t0, *t2, spellStart)) return;
  }
}

// A line that stays in its column would be inverted twice, which changes no
// pixel; on a tall screen that is most of a tick's cost for nothing.
void RunController::MoveCursor(Float48 t0) {
  const std::int32_t offset = NearestEven32(t0.Value() * schedule_.PixelsPerSecond.Value());
  const auto left = static_cast<std::uint32_t>(track_.chartLeft) + static_cast<std::uint32_t>(offset);
  CursorRect moved = cursor_;
  moved.left = Low16(left);
  moved.right = Low16(left + 1);
  if (moved == cursor_) return;
  host_.MoveCursor(cursor_, moved);
  cursor_ = moved;
}

long double RunController::CycleStart() const {
  return static_cast<long double>(cycleIndex_) * Method().CycleTime.Value();
}

RunController::PassOutcome RunController::MakePass(Float48 t) {
  timeInCycle_ = SaturatingFloat48(t.Value() - CycleStart());
  FireDueEvent(t);
  return EndCycleIfDue(t);
}

void RunController::FireDueEvent(Float48 t) {
  if (nextEvent_ > kLastEventIndex) return;
  const Float48& instant = schedule_.EventTimes[nextEvent_];
  // The 0.0 that ends the list is no event: a table without its cycle-end
  // entry simply waits for the cycle end.
  if (instant.IsZero() || instant.Value() > timeInCycle_.Value()) return;
  Write(schedule_.EventStates[nextEvent_],
        {.cycle = cycleIndex_, .event = nextEvent_, .reading = t.Value(), .planned = CycleStart() + instant.Value()});
  ++nextEvent_;
}

// The events of the table that the cycle end leaves behind unwritten.
void RunController::ReportPassedEvents(Float48 t) {
  for (std::uint8_t event = nextEvent_; event <= kLastEventIndex; ++event) {
    const Float48& instant = schedule_.EventTimes[event];
    if (instant.IsZero()) return;
    observer_->ValveWritten({.written = false,
                             .mask = schedule_.EventStates[event],
                             .cycle = cycleIndex_,
                             .event = event,
                             .reading = t.Value(),
                             .planned = CycleStart() + instant.Value()});
  }
}

RunController::PassOutcome RunController::EndCycleIfDue(Float48 t) {
  if (Method().CycleTime.Value() > timeInCycle_.Value()) return PassOutcome::Continue;
  if (observer_) ReportPassedEvents(t);
  if (cycleIndex_ < std::numeric_limits<std::int16_t>::max()) ++cycleIndex_;
  const ValveWrite cycleEnd{
      .cause = WriteCause::CycleEnd, .cycle = cycleIndex_, .event = 0, .reading = t.Value(), .planned = CycleStart()};
  // A foreign file may hold a count below 1: such a method runs one cycle.
  // The count is read afresh, so one lowered below the cycles done (typed
  // in, or another method chosen) ends the run at this cycle end; so does
  // every cycle end after a stop that failed.
  const std::int16_t lastCycle = std::max<std::int16_t>(Method().CycleCount.Get(), 1);
  // Behind the box of a failed stop, a card that still does not answer gets
  // no second box: the run goes on to the next cycle end.
  if (cycleIndex_ < lastCycle || (errorBoxOpen_ && !card_.CardPresent())) {
    StartCycle(cycleEnd);
    return PassOutcome::Continue;
  }
  // Ticks that run behind the error box of a failed stop go on with a fresh
  // cycle instead of stepping into the tail of the table.
  nextEvent_ = 1;
  const std::int16_t endedCycle = cycleIndex_;
  ValveWrite runEnd = cycleEnd;
  runEnd.cause = WriteCause::RunEnd;
  runEnd.event.reset();
  const bool stopped = TryEnterStop(runEnd);
  // A tick behind the box may have stopped the run already, with its beep.
  if (!stopped && runState_ != kRunState) return PassOutcome::RunEnded;
  services_.Beep();
  if (!stopped && nextEvent_ == 1 && cycleIndex_ == endedCycle) Write(schedule_.EventStates[0], cycleEnd);
  return PassOutcome::RunEnded;
}

std::optional<long double> RunController::NextDueInstant() const {
  if (runState_ != kRunState) return std::nullopt;
  const long double cycleTime = Method().CycleTime.Value();
  long double within = cycleTime;
  if (nextEvent_ <= kLastEventIndex) {
    const Float48& instant = schedule_.EventTimes[nextEvent_];
    if (!instant.IsZero() && instant.Value() < within) within = instant.Value();
  }
  return CycleStart() + within;
}

void RunController::StartCycle(const ValveWrite& write) {
  nextEvent_ = 1;
  Write(schedule_.EventStates[0], write);
}

bool RunController::SpellGoesOn(Float48 t0, Float48 t2, std::int64_t spellStart) {
  const long double dwell = precisionDwell_.Value();
  if (!(dwell > t2.Value() - t0.Value())) return false;
  // A counter that stands still would never reach the dwell: real time cuts
  // it off.
  const auto elapsedNs = static_cast<long double>(clock_() - spellStart);
  return elapsedNs < dwell * kNsPerSecond + static_cast<long double>(kPollingMarginNs);
}

void RunController::EraseCursor() {
  host_.InvertCursor(cursor_);
  ParkCursor();
}

void RunController::ParkCursor() {
  cursor_.left = -2;
  cursor_.right = -1;
}

void RunController::RestoreCursorAfterRepaint() {
  // Only where the line crossed the chart did the drawing wipe it; a parked
  // line lies left of the chart.
  if (cursor_.left < track_.chartLeft || cursor_.left >= track_.chartRight) return;
  host_.InvertCursor(cursor_);
}

void RunController::SelectPrecisionWork() {
  settings_.PrecisionWork = 1;
  ShowWorkMode(true);
}

void RunController::SelectCommonWork() {
  settings_.PrecisionWork = 0;
  ShowWorkMode(false);
}

void RunController::ApplyStoredWorkMode() {
  ShowWorkMode(settings_.PrecisionWork != 0);
  ParkCursor();
}

void RunController::ShowWorkMode(bool precision) {
  precisionDwell_ = precision ? kPrecisionDwell : Float48{};
  host_.SetWorkModeMarks(precision);
}

}  // namespace sorvenna
