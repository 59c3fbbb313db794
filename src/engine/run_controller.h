#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "card/error_kind.h"
#include "card/interface_card.h"
#include "card/run_counter.h"
#include "engine/run_observer.h"
#include "engine/run_state.h"
#include "engine/schedule.h"
#include "store/float48.h"
#include "store/settings_record.h"

namespace sorvenna {

// The one-pixel cursor line; left -2, right -1 is the parked position
// outside the client area.
struct CursorRect {
  std::int16_t left = -2, top = 0, right = -1, bottom = 0;
  friend bool operator==(const CursorRect&, const CursorRect&) = default;
};

// Where the cursor runs: the chart's horizontal span (right exclusive) and
// the line's fixed top and bottom.
struct CursorTrack {
  std::int16_t chartLeft = 0, chartRight = 0, top = 0, bottom = 0;
};

// Nanoseconds of a clock that never goes back; it bounds the polling spell
// of one timer message in real time.
using MonotonicClock = std::function<std::int64_t()>;
MonotonicClock SteadyClock();

// What the controller needs of the program's state in the main window: the
// valves with their lamps, the chart's cursor, the status line and the menu.
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual void ApplyValveMask(std::uint8_t mask) = 0;     // card first, then the lamps
  virtual void InvertCursor(const CursorRect& rect) = 0;  // one display context
  // Both lines inverted, the one the cursor leaves and the one it takes, in
  // one display context.
  virtual void MoveCursor(const CursorRect& from, const CursorRect& to) = 0;
  virtual void SetStatusText(std::string_view text) = 0;
  virtual void SetWorkModeMarks(bool precision) = 0;  // check marks of 302 and 303
};

// What the controller needs of the window itself: the one timer, the beep
// and the error box.
class RunServices {
 public:
  virtual ~RunServices() = default;
  virtual void StartTimer() = 0;  // id 0, 55 ms; starting it again restarts it
  virtual void KillTimer() = 0;
  virtual void Beep() = 0;
  // Modal; the timer keeps ticking behind it. The cause, where there is one,
  // is a line of its own under the kind's text.
  virtual void ShowError(ErrorKind kind, std::string_view cause) = 0;
};

// Runs the current method on the card: the four states, the timer tick with
// its polling spell, the cursor line and the two work modes. The settings
// and the schedule belong to the window and are read afresh at every use,
// so a method recompiled during a run applies at the next pass.
class RunController {
 public:
  // Polling in one timer message never lasts longer than the dwell plus this
  // much real time, whatever the counter reads: the timer period.
  static constexpr std::int64_t kPollingMarginNs = 2'000'000;

  RunController(InterfaceCard& card, RunHost& host, RunServices& services, TSettings& settings,
                const Schedule& schedule, CursorTrack track, MonotonicClock clock);

  // In precision work the run's first polling spell follows at once.
  void EnterRun();
  void EnterStop();
  void EnterPause();
  void EnterClean();
  // The program ends during a run without the operator's choice (a signal,
  // the session's end): the Stop mask goes out as at the run's own end, with
  // no box to wait for and no beep. False when no run was going, and when
  // the card does not answer, which leaves everything as it was.
  bool StopForProgramEnd();
  void RunTick();
  void EraseCursor();
  void SelectPrecisionWork();
  void SelectCommonWork();
  void ApplyStoredWorkMode();
  // After a chart drawing that the cursor was not erased for: the drawing
  // wiped the line where it crossed the chart, so it is drawn again there.
  void RestoreCursorAfterRepaint();
  // At most one; none (the default) costs a test per write.
  void SetObserver(RunObserver* observer) { observer_ = observer; }

  // Seconds since time 0 at which the run's next write falls due: the next
  // event's instant or the cycle end, whichever comes first. Empty outside a
  // run. A loop that drives RunTick itself sleeps until shortly before it.
  std::optional<long double> NextDueInstant() const;

  RunStateCode RunState() const { return runState_; }
  std::uint8_t NextEvent() const { return nextEvent_; }
  std::int16_t CycleIndex() const { return cycleIndex_; }
  const CursorRect& Cursor() const { return cursor_; }
  Float48 TimeInCycle() const { return timeInCycle_; }
  Float48 PrecisionDwell() const { return precisionDwell_; }

 private:
  enum class PassOutcome { Continue, RunEnded };

  bool CardAnswers();
  bool TryEnterStop(const ValveWrite& write);
  bool EnterState(RunStateCode state, std::string_view word, ValveWrite write);
  void SwitchTo(RunStateCode state, std::string_view word, const ValveWrite& write);
  void EnterStateByCommand(RunStateCode state, std::string_view word, WriteCause cause);
  void Poll();
  void MoveCursor(Float48 t0);
  PassOutcome MakePass(Float48 t);
  void FireDueEvent(Float48 t);
  PassOutcome EndCycleIfDue(Float48 t);
  void StartCycle(const ValveWrite& write);
  void Write(std::uint8_t mask, ValveWrite write);
  void ReportPassedEvents(Float48 t);
  long double CycleStart() const;
  bool SpellGoesOn(Float48 t0, Float48 t2, std::int64_t spellStart);
  void ShowWorkMode(bool precision);
  void ParkCursor();
  const TMethod& Method() const { return settings_.CurrentMethodRecord(); }

  InterfaceCard& card_;
  RunCounter counter_;
  RunHost& host_;
  RunServices& services_;
  TSettings& settings_;
  const Schedule& schedule_;
  CursorTrack track_;
  MonotonicClock clock_;
  RunObserver* observer_ = nullptr;

  RunStateCode runState_ = kNoState;
  std::uint8_t nextEvent_ = 1;
  std::int16_t cycleIndex_ = 0;
  Float48 timeInCycle_;
  Float48 precisionDwell_;
  CursorRect cursor_;
  bool errorBoxOpen_ = false;  // ticks run behind the error box
};

}  // namespace sorvenna
