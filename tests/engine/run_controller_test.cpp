#include "engine/run_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "card/interface_card.h"
#include "card/test_card.h"
#include "support/case_name.h"
#include "support/schedule_table.h"

namespace sorvenna {
namespace {

using Calls = std::vector<std::string>;
using Masks = std::vector<std::uint8_t>;

// One count is 10 microseconds, so Ms(55) is 5,500 counts. Times are given to the card in counts,
// while event tables are written in seconds.
constexpr std::int64_t kCountsPerMs = 100;
constexpr std::int64_t Ms(std::int64_t ms) { return ms * kCountsPerMs; }
// Ticks fall on multiples of 55 ms, so an event is served at the first multiple at or after its
// instant: one due at 1,000 ms goes out at 19 x 55 = 1,045 ms.
constexpr std::int64_t kTimerPeriod = Ms(55);

// 640 x 480 screen: the chart spans x 35..629, the cursor rows 281..418.
constexpr CursorTrack kTrack{35, 630, 281, 419};
constexpr int kWindowWidth = 640;

using test_support::F48;
using test_support::MakeSchedule;

// The host's record of one inversion of the line at `left`.
std::string InvertCall(int left) { return "invert " + std::to_string(left) + "," + std::to_string(left + 1); }

// The cursor's share of a host's record.
Calls Inversions(const Calls& calls) {
  // Filtering keeps the order, so an erase followed by a draw can still be told from the reverse.
  Calls inversions;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(inversions),
               [](const std::string& call) { return call.starts_with("invert"); });
  return inversions;
}

// The default method "1,5", cycle 20 s, 3 cycles: 0, 1, 6, 20 with masks 0, 1, 0, 0.
Schedule DefaultSchedule() {
  return CompileSchedule(DefaultSettings().Methods[0], kTrack.chartLeft, kTrack.chartRight);
}

// The window as the controller sees it: every call in order, masks written to
// the card as the real window does, and the inverted columns of the screen.
class FakeHost final : public RunHost, public RunServices {
 public:
  // The card is borrowed, not owned, and has to outlive the host.
  explicit FakeHost(InterfaceCard& card) : card_(card) {}

  Calls calls;
  std::vector<std::string> causes;  // of every error box
  std::set<int> invertedColumns;
  // Runs inside ShowError, while the controller is still in the middle of the call that opened the
  // box. Tests use it to deliver timer messages that arrive before the user closes the box.
  std::function<void()> behindErrorBox;
  // Called after the mask has gone to the card and into the log, so a test can note the counter
  // value at that moment.
  std::function<void()> onMask;

  void ApplyValveMask(std::uint8_t mask) override {
    card_.WriteValves(mask);
    calls.push_back("mask " + std::to_string(mask));
    if (onMask) onMask();
  }
  void InvertCursor(const CursorRect& rect) override {
    calls.push_back(rect.right == rect.left + 1 ? InvertCall(rect.left) : "invert off-shape");
    if (rect.left >= 0 && rect.left < kWindowWidth) {
      if (!invertedColumns.erase(rect.left)) invertedColumns.insert(rect.left);
    }
  }
  void MoveCursor(const CursorRect& from, const CursorRect& to) override {
    InvertCursor(from);
    InvertCursor(to);
  }
  void SetStatusText(std::string_view text) override { calls.push_back("status " + std::string(text)); }
  void StartTimer() override { calls.emplace_back("start timer"); }
  void KillTimer() override { calls.emplace_back("kill timer"); }
  void Beep() override { calls.emplace_back("beep"); }
  void ShowError(ErrorKind kind, std::string_view cause) override {
    calls.push_back("error " + std::to_string(static_cast<int>(kind)));
    causes.emplace_back(cause);
    if (behindErrorBox) behindErrorBox();
  }
  void SetWorkModeMarks(bool precision) override { calls.push_back(precision ? "marks precision" : "marks common"); }

  // A chart drawing covers every column of the chart and nothing else.
  void RedrawChart() {
    // Drawing the chart wipes the inversion without telling the controller, whose rectangle still
    // says that a line is there. Columns from 630 on are outside the chart and keep theirs.
    std::erase_if(invertedColumns, [](int x) { return x >= kTrack.chartLeft && x < kTrack.chartRight; });
  }

 private:
  InterfaceCard& card_;
};

// Members are built in declaration order, and the controller comes last because it is given
// references to the ones above it and a clock that writes to two of them. Moving it up would hand
// it objects that do not exist yet.
class RunControllerTest : public testing::Test {
 protected:
  RunControllerTest() {
    // Three different non-zero masks, so a command that wrote the mask of another state would be
    // noticed. The controller already exists here and still uses them, because it refers to the
    // settings and does not copy them.
    settings.Methods[0].StopValves = 0x3;
    settings.Methods[0].PauseValves = 0x5;
    settings.Methods[0].CleanValves = 0xA;
  }

  TMethod& Method() { return settings.Methods[0]; }

  // One timer message with the counter standing at `counts` throughout.
  void TickAt(std::int64_t counts) {
    // With the counter standing still, a tick in precision work can end its polling only through
    // the fake clock, which moves on at each look.
    bus.SetCount(counts);
    controller.RunTick();
  }

  // What the card and the window received during `action`.
  Calls CallsOf(const std::function<void()>& action) {
    // The log is emptied before the action but not after it, so a test may go on to inspect
    // host.calls for the same action.
    host.calls.clear();
    action();
    return host.calls;
  }
  Masks ValveWritesOf(const std::function<void()>& action) {
    // Taken at the bus and not from the host's log. The bus records masks even with the card
    // removed, which the failed-stop tests rely on.
    bus.ClearWrites();
    action();
    return bus.ValveWrites();
  }

  // Whether the counter reading scripted after a tick was left for the next one.
  bool NextReadingIs(std::int64_t counts) {
    // The value -7 is one that no test scripts. If the queue still holds the expected reading,
    // that one is returned; if the tick used it up, the read gives something else and the check
    // fails. The read itself consumes the reading, so the queue is empty for the next tick.
    bus.SetCount(-7);
    return card.ReadCount() == static_cast<std::uint32_t>(counts);
  }

  // Real time the last tick's polling took, by the fake clock.
  std::int64_t SpellLength() const { return clockReadings.back() - clockReadings.front(); }

  TestCard bus;
  InterfaceCard card{bus};
  FakeHost host{card};
  TSettings settings = DefaultSettings();
  Schedule schedule = DefaultSchedule();
  // Real time goes on by a millisecond at every look, so a spell that the
  // counter cannot end still ends.
  std::int64_t clockNs = 0;
  std::int64_t clockStepNs = 1'000'000;
  std::vector<std::int64_t> clockReadings;
  // The same fake is passed twice, once as the window and once as the services, so both kinds of
  // call land in one log in their true order.
  RunController controller{card, host, host, settings, schedule, kTrack, [this] {
                             clockNs += clockStepNs;
                             clockReadings.push_back(clockNs);
                             return clockNs;
                           }};
};

// --- The four commands ------------------------------------------------------

using Command = void (RunController::*)();

// Failure messages name the case instead of dumping its bytes.
template <typename Case>
requires requires(const Case& c) { std::string_view(c.name); }
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case structs. The constraint keeps it away from types that have no name to print.
void PrintTo(const Case& tested, std::ostream* out) { *out << tested.name; }

// One command that has to be refused while the card is gone.
struct RefusedCase {
  const char* name;
  Command command;
};

class RefusedWithoutCard : public RunControllerTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWithoutCard, ShowsTheErrorAndChangesNothing) {
  controller.EnterRun();
  TickAt(Ms(20'000));
  TickAt(Ms(21'000));  // event 1 of the second cycle, cursor on the chart
  const CursorRect cursor = controller.Cursor();
  bus.RemoveCard();
  bus.ClearWrites();

  EXPECT_EQ(CallsOf([&] { (controller.*GetParam().command)(); }), Calls{"error 1"});
  EXPECT_EQ(host.causes.back(), "Nothing answers at the address 0x220.");
  EXPECT_TRUE(bus.Writes().empty());
  EXPECT_EQ(controller.RunState(), kRunState);
  EXPECT_EQ(controller.CycleIndex(), 1);
  EXPECT_EQ(controller.NextEvent(), 2);
  EXPECT_EQ(controller.Cursor(), cursor);
}

INSTANTIATE_TEST_SUITE_P(Commands, RefusedWithoutCard,
                         testing::Values(RefusedCase{"Run", &RunController::EnterRun},
                                         RefusedCase{"Stop", &RunController::EnterStop},
                                         RefusedCase{"Pause", &RunController::EnterPause},
                                         RefusedCase{"Clean", &RunController::EnterClean}),
                         CaseName{});

// A loop that sleeps between writes wakes for the next event or the cycle
// end, whichever is first, counted from time 0 across the cycles.
TEST_F(RunControllerTest, NextDueInstantIsTheNextEventOrTheCycleEnd) {
  EXPECT_FALSE(controller.NextDueInstant().has_value());
  controller.EnterRun();
  EXPECT_EQ(controller.NextDueInstant(), 1.0L);
  TickAt(Ms(1'000));
  EXPECT_EQ(controller.NextDueInstant(), 6.0L);
  TickAt(Ms(6'000));
  EXPECT_EQ(controller.NextDueInstant(), 20.0L);  // the cycle-end entry
  TickAt(Ms(20'000));
  EXPECT_EQ(controller.NextDueInstant(), 21.0L);
  // Instants past the cycle end never take effect: the cycle end comes first.
  schedule.EventTimes[2] = F48(25.0L);
  TickAt(Ms(21'000));
  EXPECT_EQ(controller.NextDueInstant(), 40.0L);
  controller.EnterStop();
  EXPECT_FALSE(controller.NextDueInstant().has_value());
}

TEST_F(RunControllerTest, RunWritesTheStartMaskAndRestartsTheCounterLast) {
  // A start mask other than zero proves that the valves are set from entry 0 of the table and not
  // merely cleared.
  schedule.EventStates[0] = 0x9;
  EXPECT_EQ(CallsOf([&] { controller.EnterRun(); }), (Calls{"status Run", "start timer", "mask 9"}));
  // The mask goes to the port two above the base first, and the two writes that restart the
  // counter follow. Time zero therefore starts with the valves already in their start position.
  EXPECT_EQ(bus.Writes(), (std::vector<TestCard::Write>{{0x222, 0x9}, {0x221, 0}, {0x220, 1}}));
  EXPECT_EQ(controller.RunState(), kRunState);
  EXPECT_EQ(controller.NextEvent(), 1);
  EXPECT_EQ(controller.CycleIndex(), 0);
}

// What happens between the first run and the second; a null command means that Run is pressed
// while the run is still going.
struct RestartCase {
  const char* name;
  Command before;
};

class RunRestarts : public RunControllerTest, public testing::WithParamInterface<RestartCase> {};

TEST_P(RunRestarts, FromTimeZeroWithTheCursorLeftWhereItStood) {
  controller.EnterRun();
  TickAt(Ms(26'500));  // past the first cycle end
  ASSERT_EQ(controller.CycleIndex(), 1);
  if (GetParam().before != nullptr) (controller.*GetParam().before)();
  const CursorRect cursor = controller.Cursor();

  // No invert call appears: Run leaves the line and its rectangle alone, so the next tick knows
  // which column to erase.
  EXPECT_EQ(CallsOf([&] { controller.EnterRun(); }), (Calls{"status Run", "start timer", "mask 0"}));
  EXPECT_EQ(controller.CycleIndex(), 0);
  EXPECT_EQ(controller.NextEvent(), 1);
  EXPECT_EQ(controller.Cursor(), cursor);

  // The counter was restarted: one second later event 1 of the first cycle is due.
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(1'000)); }), Masks{1});
  EXPECT_EQ(controller.CycleIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Prior, RunRestarts,
                         testing::Values(RestartCase{"DuringARun", nullptr},
                                         RestartCase{"AfterPause", &RunController::EnterPause}),
                         CaseName{});

TEST_F(RunControllerTest, RunDuringARunLetsTheNextTickRemoveTheOldLine) {
  controller.EnterRun();
  TickAt(Ms(10'000));
  const int oldLeft = controller.Cursor().left;
  controller.EnterRun();
  TickAt(Ms(1'000));
  // A single column is left: had Run dropped the old rectangle without erasing it, the old column
  // would remain in the set beside the new one.
  EXPECT_EQ(host.invertedColumns, std::set<int>{controller.Cursor().left});
  EXPECT_NE(controller.Cursor().left, oldLeft);
}

// The state, mask and status word that one command must lead to. The masks match those set in the
// fixture's constructor.
struct StateCase {
  const char* name;
  Command command;
  RunStateCode state;
  std::uint8_t mask;
  const char* word;
};

class EnteringAState : public RunControllerTest, public testing::WithParamInterface<StateCase> {};

TEST_P(EnteringAState, FromARunErasesTheCursorKillsTheTimerAndWritesTheMask) {
  const StateCase& c = GetParam();
  controller.EnterRun();
  TickAt(Ms(2'000));
  // Taken before the command, because the command parks the cursor and the old column could not be
  // read afterwards.
  const std::string erase = InvertCall(controller.Cursor().left);
  const std::string mask = "mask " + std::to_string(c.mask);

  EXPECT_EQ(CallsOf([&] { (controller.*c.command)(); }),
            (Calls{erase, "kill timer", mask, std::string("status ") + c.word}));
  EXPECT_EQ(controller.RunState(), c.state);
  // Parking puts the rectangle left of the screen but keeps its rows, and this exact position is
  // what marks the line as absent.
  EXPECT_EQ(controller.Cursor(), (CursorRect{-2, kTrack.top, -1, kTrack.bottom}));
  EXPECT_TRUE(host.invertedColumns.empty());

  // Issued again: mask and text once more, the cursor untouched.
  EXPECT_EQ(CallsOf([&] { (controller.*c.command)(); }), (Calls{"kill timer", mask, std::string("status ") + c.word}));
  EXPECT_EQ(bus.ValveWrites().back(), c.mask);
}

TEST_P(EnteringAState, BeforeAnyRunKillsTheAbsentTimerAndWritesTheMask) {
  const StateCase& c = GetParam();
  // The cursor starts out parked, so there is no erase call even for the first command. The timer
  // is killed without asking whether it was ever started.
  EXPECT_EQ(CallsOf([&] { (controller.*c.command)(); }),
            (Calls{"kill timer", "mask " + std::to_string(c.mask), std::string("status ") + c.word}));
  EXPECT_EQ(controller.RunState(), c.state);
}

INSTANTIATE_TEST_SUITE_P(States, EnteringAState,
                         testing::Values(StateCase{"Stop", &RunController::EnterStop, kStopState, 0x3, "Stop"},
                                         StateCase{"Pause", &RunController::EnterPause, kPauseState, 0x5, "Pause"},
                                         StateCase{"Clean", &RunController::EnterClean, kCleanState, 0xA, "Clean"}),
                         CaseName{});

// --- The program ending unasked -------------------------------------------------

TEST_F(RunControllerTest, AProgramEndDuringARunWritesTheStopMaskWithoutBoxOrBeep) {
  controller.EnterRun();
  TickAt(Ms(3'000));  // valve 1 open
  ASSERT_EQ(bus.ValveWrites().back(), 1);
  const std::string erase = InvertCall(controller.Cursor().left);
  bool stopped = false;
  EXPECT_EQ(CallsOf([&] { stopped = controller.StopForProgramEnd(); }),
            (Calls{erase, "kill timer", "mask 3", "status Stop"}));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(controller.RunState(), kStopState);
  EXPECT_EQ(bus.ValveWrites().back(), 0x3);
}

// Outside a run the valves already hold a state's mask, or none was ever
// written: nothing is touched. A card that does not answer gets no box, since
// no one is there to close it.
TEST_F(RunControllerTest, AProgramEndOutsideARunOrWithoutTheCardChangesNothing) {
  EXPECT_EQ(CallsOf([&] { EXPECT_FALSE(controller.StopForProgramEnd()); }), Calls{});
  EXPECT_EQ(controller.RunState(), kNoState);
  controller.EnterPause();
  EXPECT_EQ(CallsOf([&] { EXPECT_FALSE(controller.StopForProgramEnd()); }), Calls{});
  EXPECT_EQ(controller.RunState(), kPauseState);

  controller.EnterRun();
  TickAt(Ms(3'000));
  bus.RemoveCard();
  bus.ClearWrites();
  EXPECT_EQ(CallsOf([&] { EXPECT_FALSE(controller.StopForProgramEnd()); }), Calls{});
  EXPECT_EQ(controller.RunState(), kRunState);
  EXPECT_TRUE(bus.Writes().empty());
}

// --- The timer tick -----------------------------------------------------------

TEST_F(RunControllerTest, EventsFireWhenTheirInstantIsReachedAndTheCycleEndsAtCycleTime) {
  // Each entry is a time in seconds and a mask, and the last argument is the cursor's scale in
  // pixels per second. All four masks differ, so each write can be traced to its entry.
  schedule = MakeSchedule({{0, 8}, {1, 1}, {6, 2}, {20, 4}}, 1);
  controller.EnterRun();
  const struct {
    std::int64_t counts;
    Masks writes;
    std::uint8_t nextEvent;
    std::int16_t cycleIndex;
  } ticks[] = {
      {Ms(999), {}, 1, 0},        {Ms(1'000), {1}, 2, 0}, {Ms(6'000), {2}, 3, 0},  {Ms(19'999) + 99, {}, 3, 0},
      {Ms(20'000), {4, 8}, 1, 1}, {Ms(20'999), {}, 1, 1}, {Ms(21'000), {1}, 2, 1},
  };
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.counts);
    EXPECT_EQ(ValveWritesOf([&] { TickAt(tick.counts); }), tick.writes);
    EXPECT_EQ(controller.NextEvent(), tick.nextEvent);
    EXPECT_EQ(controller.CycleIndex(), tick.cycleIndex);
  }
  EXPECT_EQ(controller.TimeInCycle(), F48(1.0L));
}

TEST_F(RunControllerTest, InCommonWorkOneEventFiresPerTick) {
  schedule = MakeSchedule({{0, 0}, {1.0L, 1}, {1.01L, 3}, {20, 0}}, 1);
  controller.EnterRun();
  // At 1,045 ms both the 1.0 s and the 1.01 s event are due, yet only the first goes out. The
  // second waits for the tick at 1,100 ms.
  EXPECT_EQ(ValveWritesOf([&] { TickAt(19 * kTimerPeriod); }), Masks{1});
  EXPECT_EQ(ValveWritesOf([&] { TickAt(20 * kTimerPeriod); }), Masks{3});
}

TEST_F(RunControllerTest, LastCycleEndWritesTheCycleEndMaskThenStopsAndBeeps) {
  schedule = MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 4}}, 1);
  Method().CycleCount.Set(1);
  controller.EnterRun();
  TickAt(Ms(1'000));
  TickAt(Ms(6'000));
  // At one pixel per second the line stands 6 columns into the chart after the 6 s tick and 20
  // columns in at the cycle end.
  const std::string moved = InvertCall(kTrack.chartLeft + 6);
  const std::string drawn = InvertCall(kTrack.chartLeft + 20);

  bus.ClearWrites();
  // The first reading places the cursor and the second serves the events. A pass that does not end
  // the run would take a third to see whether polling is over, so 99 s must still be in the queue
  // afterwards.
  bus.QueueCounts({Ms(20'000), Ms(20'000), Ms(99'000)});
  EXPECT_EQ(CallsOf([&] { controller.RunTick(); }),
            (Calls{moved, drawn, "mask 4", drawn, "kill timer", "mask 3", "status Stop", "beep"}));
  EXPECT_EQ(bus.ValveWrites(), (Masks{4, 3}));
  EXPECT_EQ(controller.RunState(), kStopState);
  EXPECT_TRUE(host.invertedColumns.empty());
  // The pass that ends the run reads the counter once only.
  EXPECT_TRUE(NextReadingIs(Ms(99'000)));
}

TEST_F(RunControllerTest, DefaultMethodRunsThreeCyclesAndStops) {
  // Drops the stop mask 3 set by the fixture, so the run ends with the default method's own mask,
  // 0.
  settings = DefaultSettings();
  controller.EnterRun();
  std::vector<std::pair<std::int64_t, std::uint8_t>> writes;
  std::int64_t now = 0;
  // The limit of 2,000 ticks, or 110 s, only keeps a run that fails to stop from looping for ever;
  // the stop is expected at tick 1,091.
  for (int tick = 1; tick <= 2'000 && controller.RunState() == kRunState; ++tick) {
    now = tick * kTimerPeriod;
    for (std::uint8_t mask : ValveWritesOf([&] { TickAt(now); })) writes.emplace_back(now / kCountsPerMs, mask);
  }
  const std::vector<std::pair<std::int64_t, std::uint8_t>> expected{
      {1'045, 1},  {6'050, 0},  {20'020, 0}, {20'020, 0}, {21'010, 1}, {26'015, 0},
      {40'040, 0}, {40'040, 0}, {41'030, 1}, {46'035, 0}, {60'005, 0}, {60'005, 0},
  };
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(now, Ms(60'005));
  EXPECT_EQ(controller.RunState(), kStopState);
  EXPECT_EQ(host.calls.back(), "beep");
  EXPECT_EQ(controller.CycleIndex(), 3);
}

TEST_F(RunControllerTest, TableAndCountRecompiledDuringARunApplyAtTheNextPass) {
  controller.EnterRun();
  // Three ticks are needed because one event fires per tick: the first serves event 1 late and
  // ends cycle 0, the second fires event 1 of cycle 1, and the third its 6 s event.
  TickAt(Ms(21'000));
  TickAt(Ms(26'000));
  TickAt(Ms(26'055));
  ASSERT_EQ(controller.NextEvent(), 3);
  ASSERT_EQ(controller.CycleIndex(), 1);

  // Valve 3 on from 7 s to the cycle end, and the count cut to two cycles.
  Method().ValveTimes[2].Assign("7,13");
  Method().CycleCount.Set(2);
  // The scale changes too: 595 chart columns over two cycles of 20 s give 14.875 pixels per
  // second, and 27 s gives 401.625, rounded to 402.
  schedule = CompileSchedule(Method(), kTrack.chartLeft, kTrack.chartRight);
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(27'000)); }), Masks{4});
  EXPECT_EQ(controller.NextEvent(), 4);
  EXPECT_EQ(controller.CycleIndex(), 1);
  EXPECT_EQ(controller.Cursor().left, kTrack.chartLeft + 402);  // 27 s at 14.875 px/s
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(40'000)); }), (Masks{0, 3}));
  EXPECT_EQ(controller.RunState(), kStopState);
}

// Valve 1 on from 0.5 s to 0.7 s of a 1 s cycle; the count is lowered below
// the cycles done by typing it in, or by choosing a method with fewer cycles.
struct LoweredCountCase {
  const char* name;
  std::int16_t cycles;
  std::int64_t changeAt;
  // Applied to the settings between two ticks; the test recompiles the schedule from the current
  // method right after it.
  void (*change)(TSettings&);
  std::uint8_t stopMask;
  std::int64_t stoppedAt;  // the first tick at or after the next cycle end
};

class CountBelowTheCyclesDone : public RunControllerTest, public testing::WithParamInterface<LoweredCountCase> {};

TEST_P(CountBelowTheCyclesDone, EndsTheRunAtTheNextCycleEndWithTheStopMaskAndTheBeep) {
  const LoweredCountCase& c = GetParam();
  Method().ValveTimes[0].Assign("0.5,0.2");
  Method().CycleTime = F48(1);
  Method().CycleCount.Set(c.cycles);
  // Method 1 is a copy with another count and another stop mask, so the mask written at the end
  // shows which method's record was read.
  settings.Methods[1] = Method();
  settings.Methods[1].CycleCount.Set(2);
  settings.Methods[1].StopValves = 0x6;
  settings.LastMethod = 1;
  schedule = CompileSchedule(Method(), kTrack.chartLeft, kTrack.chartRight);
  controller.EnterRun();
  std::int64_t now = 0;
  // Leaves `now` at the first tick at or after the change: 46 x 55 = 2,530 ms for a change at
  // 2,500.
  for (int tick = 1; now < c.changeAt; ++tick) TickAt(now = tick * kTimerPeriod);
  ASSERT_EQ(controller.RunState(), kRunState);
  // The index has already passed the new count, so the end must be found by comparing with "at
  // least". In the TypedIn case the index goes from 2 to 3 against a count of 1, and a test for
  // equality would never match.
  ASSERT_GE(controller.CycleIndex(), 2);
  c.change(settings);
  schedule = CompileSchedule(settings.CurrentMethodRecord(), kTrack.chartLeft, kTrack.chartRight);

  Masks last;
  std::int64_t stoppedAt = 0;
  for (int tick = static_cast<int>(now / kTimerPeriod) + 1; tick < 200 && controller.RunState() == kRunState; ++tick) {
    stoppedAt = tick * kTimerPeriod;
    // Cleared at each tick, so that what remains after the loop is the log of the tick that
    // stopped the run, and the single beep below is counted in that tick alone.
    host.calls.clear();
    last = ValveWritesOf([&] { TickAt(stoppedAt); });
  }
  EXPECT_EQ(controller.RunState(), kStopState);
  EXPECT_EQ(stoppedAt, c.stoppedAt);
  // The 0 is the cycle-end mask of the table; the stop mask follows it in the same tick.
  EXPECT_EQ(last, (Masks{0, c.stopMask}));
  EXPECT_EQ(host.calls.back(), "beep");
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "beep"), 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, CountBelowTheCyclesDone,
                         testing::Values(
                             // 5 cycles; 1 typed in after 2.5 s: the cycle ending at 3 s is the last
                             LoweredCountCase{"TypedIn", 5, Ms(2'500),
                                              [](TSettings& s) { s.CurrentMethodRecord().CycleCount.Set(1); }, 0x3,
                                              Ms(3'025)},
                             // 10 cycles; a 2-cycle method chosen after 3.5 s stops at 4 s with its own mask
                             LoweredCountCase{"OtherMethodChosen", 10, Ms(3'500),
                                              [](TSettings& s) { s.CurrentMethod = 1; }, 0x6, Ms(4'015)}),
                         CaseName{});

TEST_F(RunControllerTest, HugeCycleTimeTypedInLateHoldsTheRun) {
  controller.EnterRun();
  TickAt(Ms(20'000));
  TickAt(Ms(40'000));
  ASSERT_EQ(controller.CycleIndex(), 2);
  // Only the method is changed, not the compiled table, which shows that the length of a cycle is
  // read from the method at each tick.
  Method().CycleTime = F48(1e38L);  // 2 x 1e38 lies beyond the Float48 range
  EXPECT_TRUE(ValveWritesOf([&] { TickAt(Ms(46'000)); }).empty());
  // Two cycles of 1e38 s are subtracted from 46 s, and the result is held at the most negative
  // Float48 instead of overflowing. At such a time no event is due and no cycle ends, so the run
  // simply waits. With the old 20 s it would have been 6 s into the cycle.
  EXPECT_EQ(controller.TimeInCycle(), F48(-Float48::kLargest));
  EXPECT_EQ(controller.RunState(), kRunState);
}

// A reading and a scale whose product is the offset from the chart's left edge, 35, and the column
// expected from it.
struct CursorCase {
  const char* name;
  std::int64_t counts;
  long double pixelsPerSecond;
  std::int16_t left;
};

class CursorPosition : public RunControllerTest, public testing::WithParamInterface<CursorCase> {};

TEST_P(CursorPosition, RoundsHalvesToEvenAndKeepsTheLow16Bits) {
  const CursorCase& c = GetParam();
  schedule.PixelsPerSecond = F48(c.pixelsPerSecond);
  controller.EnterRun();
  // Puts a line on the screen first, so that the tick under test has something to move or to leave
  // alone. At one pixel per second the offset 0.1 rounds to 0 and the line stands at 35.
  TickAt(Ms(100));
  const CursorRect before = controller.Cursor();
  const Calls calls = CallsOf([&] { TickAt(c.counts); });
  const CursorRect after = controller.Cursor();
  EXPECT_EQ(after, (CursorRect{c.left, kTrack.top, static_cast<std::int16_t>(c.left + 1), kTrack.bottom}));
  // A line that keeps its column is not drawn at all.
  const Calls inversions = after == before ? Calls{} : Calls{InvertCall(before.left), InvertCall(after.left)};
  EXPECT_EQ(Inversions(calls), inversions);
}

INSTANTIATE_TEST_SUITE_P(Offsets, CursorPosition,
                         testing::Values(CursorCase{"TwoAndAHalfRoundDownToEven", Ms(2'500), 1, 37},
                                         CursorCase{"ThreeAndAHalfRoundUpToEven", Ms(3'500), 1, 39},
                                         CursorCase{"AHalfRoundsDownToZero", Ms(500), 1, 35},
                                         CursorCase{"OneAndAHalfRoundUpToTwo", Ms(1'500), 1, 37},
                                         CursorCase{"TwoAndAHalfPixelsFromTwoPerSecond", Ms(1'250), 2, 37},
                                         // 35 + 40000 wraps as a 16-bit value
                                         CursorCase{"WrapsAsA16BitValue", Ms(1'000), 40'000, -25'501},
                                         // an offset beyond 32 bits is held at the largest one
                                         CursorCase{"OffsetBeyond32BitsIsHeld", Ms(1'000), 1e30L, 34}),
                         CaseName{});

TEST_F(RunControllerTest, ALineThatKeepsItsColumnIsLeftAsItIsUntilItMoves) {
  controller.EnterRun();
  TickAt(Ms(10'000));
  const int left = controller.Cursor().left;
  for (std::int64_t counts : {Ms(10'000), Ms(10'010), Ms(10'020)}) {
    // The calls are checked here and not the set of columns, because an erase and a redraw in
    // place would cancel out there and go unseen.
    EXPECT_TRUE(Inversions(CallsOf([&] { TickAt(counts); })).empty()) << counts;
    EXPECT_EQ(controller.Cursor().left, left);
  }
  const Calls moving = Inversions(CallsOf([&] { TickAt(Ms(11'000)); }));
  EXPECT_EQ(moving, (Calls{InvertCall(left), InvertCall(controller.Cursor().left)}));
  EXPECT_EQ(host.invertedColumns, std::set<int>{controller.Cursor().left});
}

// --- Work modes and the polling spell -----------------------------------------

TEST_F(RunControllerTest, WorkModesSetTheRecordTheDwellAndTheMarks) {
  EXPECT_EQ(CallsOf([&] { controller.SelectPrecisionWork(); }), Calls{"marks precision"});
  EXPECT_EQ(settings.PrecisionWork, 1);
  // The dwell is 53 ms, or 5,300 counts, which is 2 ms less than the timer period.
  EXPECT_EQ(controller.PrecisionDwell(), F48(0.053L));
  EXPECT_EQ(CallsOf([&] { controller.SelectCommonWork(); }), Calls{"marks common"});
  EXPECT_EQ(settings.PrecisionWork, 0);
  EXPECT_TRUE(controller.PrecisionDwell().IsZero());
}

TEST_F(RunControllerTest, StoredWorkModeSetsMarksAndDwellAndParksTheCursor) {
  const struct {
    std::uint8_t stored;
    const char* marks;
    Float48 dwell;
  } cases[] = {
      {0, "marks common", Float48{}}, {1, "marks precision", F48(0.053L)}, {7, "marks precision", F48(0.053L)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.stored});
    controller.EnterRun();
    TickAt(Ms(1'000));
    settings.PrecisionWork = c.stored;
    // Only the marks are called for: this resets the cursor's rectangle without inverting
    // anything, unlike the erase that a stop makes.
    EXPECT_EQ(CallsOf([&] { controller.ApplyStoredWorkMode(); }), Calls{c.marks});
    EXPECT_EQ(controller.PrecisionDwell(), c.dwell);
    EXPECT_EQ(settings.PrecisionWork, c.stored);
    EXPECT_EQ(controller.Cursor(), (CursorRect{-2, kTrack.top, -1, kTrack.bottom}));
  }
}

TEST_F(RunControllerTest, PrecisionWorkChosenDuringARunPollsTheNextTickForTheDwell) {
  schedule = MakeSchedule({{0, 0}, {0.125L, 1}, {0.135L, 3}, {0.15L, 7}, {20, 0}}, 1);
  controller.EnterRun();
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(55)); }), Masks{});
  controller.SelectPrecisionWork();

  // Readings 5 ms apart: the sixth pass's second reading is 60 ms after the
  // first reading of the tick, the fifth's only 50 ms.
  const std::int64_t t0 = Ms(110);
  // The first reading places the cursor and starts the dwell, and each pass then takes two. The
  // passes see 115, 125, 135, 145, 155 and 165 ms, so the events at 125, 135 and 150 ms go out in
  // the second, third and fifth, one per pass.
  std::vector<std::int64_t> readings{t0};
  for (std::int64_t ms = 5; ms <= 60; ms += 5) readings.push_back(t0 + Ms(ms));
  readings.push_back(Ms(999));
  bus.QueueCounts(readings);
  EXPECT_EQ(ValveWritesOf([&] { controller.RunTick(); }), (Masks{1, 3, 7}));
  EXPECT_TRUE(NextReadingIs(Ms(999)));
}

// The first timer message comes a period after Run. An event due 10 ms into
// the run, with the counter moving one count per reading.
class FirstPeriod : public RunControllerTest {
 protected:
  FirstPeriod() {
    schedule = MakeSchedule({{0, 0}, {0.01L, 1}, {20, 0}}, 1);
    // The latched count is the last one read, so each entry tells at which reading the mask was
    // written.
    host.onMask = [this] { countsAtMasks.push_back(bus.LatchedCount()); };
  }
  std::vector<std::uint32_t> countsAtMasks;
};

TEST_F(FirstPeriod, InPrecisionWorkIsPolledFromTimeZero) {
  // Queues 2,000 readings, one for each count from 0 to 1,999; the event is due at count 1,000.
  // The jump to 60 ms then lies beyond the 53 ms dwell and ends the polling.
  std::vector<std::int64_t> counts(Ms(20));
  std::iota(counts.begin(), counts.end(), 0);
  counts.insert(counts.end(), {Ms(60), Ms(999)});
  bus.QueueCounts(counts);
  // One count per look at the clock. With the fixture's millisecond, the real-time bound could end
  // the polling before the readings reach 10 ms.
  clockStepNs = 10'000;
  controller.SelectPrecisionWork();
  // Run itself polls here, without waiting for a timer message: the start mask and the event both
  // go out inside EnterRun.
  EXPECT_EQ(ValveWritesOf([&] { controller.EnterRun(); }), (Masks{0, 1}));
  ASSERT_EQ(countsAtMasks.size(), 2u);
  // A pass reads the counter twice but looks for due events at only one of the readings, so the
  // event may be noticed one count late.
  EXPECT_GE(countsAtMasks[1], Ms(10));
  EXPECT_LE(countsAtMasks[1], Ms(10) + 1);
  // The spell went on to the dwell and left the next reading for the next tick.
  EXPECT_TRUE(NextReadingIs(Ms(999)));
  EXPECT_EQ(controller.NextEvent(), 2);
}

TEST_F(FirstPeriod, InCommonWorkWaitsForTheFirstTimerMessage) {
  // Without a dwell Run writes the start mask alone, so an event due at 10 ms goes out 45 ms late,
  // with the first message at 55 ms.
  EXPECT_EQ(ValveWritesOf([&] { controller.EnterRun(); }), Masks{0});
  EXPECT_EQ(ValveWritesOf([&] { TickAt(kTimerPeriod); }), Masks{1});
}

TEST_F(RunControllerTest, SpellEndsWhenTheReadingsReachTheDwell) {
  controller.SelectPrecisionWork();
  controller.EnterRun();
  // After the cursor's reading, the first pass ends at 5,299 counts, one short of the dwell, so a
  // second pass follows. That one reaches 5,300 exactly, which is enough to stop.
  bus.QueueCounts({0, 0, 5'299, 5'299, 5'300, Ms(999)});
  controller.RunTick();
  EXPECT_TRUE(NextReadingIs(Ms(999)));
}

TEST_F(RunControllerTest, StuckCounterEndsTheSpellAtTheRealTimeBound) {
  controller.SelectPrecisionWork();
  controller.EnterRun();
  TickAt(Ms(1'000));
  clockReadings.clear();  // the counter stands at 1 s: every reading is the same
  EXPECT_TRUE(ValveWritesOf([&] { controller.RunTick(); }).empty());
  // Ended at the first look at the clock past the dwell and the margin.
  const long double limit =
      controller.PrecisionDwell().Value() * 1e9L + static_cast<long double>(RunController::kPollingMarginNs);
  EXPECT_GE(static_cast<long double>(SpellLength()), limit);
  EXPECT_LT(static_cast<long double>(SpellLength() - clockStepNs), limit);
}

// A reading with all 32 bits set stands for a card that does not answer.
constexpr std::int64_t kAllOnes = 0xFFFFFFFF;

// The readings of one tick up to the silent one, and the masks expected in that tick and in the
// next.
struct SilentCase {
  const char* name;
  std::vector<std::int64_t> readings;  // the tick's, the silent one last
  Masks during;                        // switched in the tick
  Masks after;                         // switched once the card answers at 0.7 s
};

class SilentCard : public RunControllerTest, public testing::WithParamInterface<SilentCase> {};

TEST_P(SilentCard, EndsTheTickAtItsFirstSilentReadingAndTheRunGoesOnWhenItAnswers) {
  const SilentCase& c = GetParam();
  schedule = MakeSchedule({{0, 0}, {0.5L, 1}, {0.51L, 3}, {20, 0}}, 1);
  controller.SelectPrecisionWork();
  // Run polls in precision work, so the readings are queued only after it; queued earlier, they
  // would be used up before the tick under test.
  controller.EnterRun();
  std::vector<std::int64_t> readings = c.readings;
  readings.push_back(Ms(999));
  bus.QueueCounts(readings);
  EXPECT_EQ(ValveWritesOf([&] { controller.RunTick(); }), c.during);
  // Shows that no reading follows the silent one, and also takes the last value out of the queue,
  // so that the next tick sees the counter standing at 0.7 s.
  EXPECT_TRUE(NextReadingIs(Ms(999)));
  // Run leaves the next event at 1. A silent reading must not move it, or the event would be lost
  // when the card answers again.
  EXPECT_EQ(controller.NextEvent(), 1 + c.during.size());
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(700)); }), c.after);
}

INSTANTIATE_TEST_SUITE_P(Readings, SilentCard,
                         testing::Values(SilentCase{"TheCursorReading", {kAllOnes}, {}, {1, 3}},
                                         SilentCase{"ThePassReading", {Ms(600), kAllOnes}, {}, {1, 3}},
                                         SilentCase{"TheSpellReading", {Ms(600), Ms(600), kAllOnes}, {1}, {3}},
                                         // fallen silent between the low and the high word
                                         SilentCase{"AHighWordOfAllOnes", {Ms(600), 0xFFFF0000 + Ms(600)}, {}, {1, 3}}),
                         CaseName{});

TEST_F(RunControllerTest, CounterRestartedBehindTheRunsBackGoesOnFromWhereTheRunStood) {
  schedule = MakeSchedule({{0, 8}, {0.5L, 1}, {6, 2}, {20, 4}}, 1);
  controller.EnterRun();
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(600)); }), Masks{1});
  // Another copy of the program pressed Run on the same card.
  EXPECT_TRUE(ValveWritesOf([&] { TickAt(Ms(100)); }).empty());
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(5'499)); }), Masks{});
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(5'500)); }), Masks{2});  // 6 s of the run
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(19'500)); }), (Masks{4, 8}));
  EXPECT_EQ(controller.CycleIndex(), 1);
  // The time was worked out before the cycle index moved on, so it still shows the 20 s of the
  // cycle that ended.
  EXPECT_EQ(controller.TimeInCycle(), F48(20));
}

// --- Failure cases and foreign values ------------------------------------------

TEST_F(RunControllerTest, FailedStopAfterTheLastCycleGoesOnWithTheNextCycle) {
  schedule = MakeSchedule({{0, 8}, {1, 1}, {6, 2}, {20, 4}}, 1);
  Method().CycleCount.Set(1);
  controller.EnterRun();
  TickAt(Ms(1'000));
  TickAt(Ms(6'000));
  bus.RemoveCard();
  bus.ClearWrites();
  const Calls calls = CallsOf([&] { TickAt(Ms(20'000)); });
  // The first two calls move the cursor line and are left out. The refused stop shows its error
  // and the beep still follows; the next cycle then begins with its start mask.
  EXPECT_EQ(Calls(calls.begin() + 2, calls.end()), (Calls{"mask 4", "error 1", "beep", "mask 8"}));
  EXPECT_EQ(controller.RunState(), kRunState);
  EXPECT_EQ(controller.CycleIndex(), 1);
  EXPECT_EQ(controller.NextEvent(), 1);

  // The run carries on cycle after cycle within the table, and every cycle
  // end tries the stop again until it succeeds.
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(21'000)); }), Masks{1});
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(26'000)); }), Masks{2});
  EXPECT_EQ(Calls(CallsOf([&] { TickAt(Ms(40'000)); })).back(), "mask 8");
  // Counts this tick's error only, as the log was emptied before it: with no box open, a later
  // cycle end that fails to stop reports it again.
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "error 1"), 1);
  EXPECT_EQ(controller.CycleIndex(), 2);
  EXPECT_EQ(controller.NextEvent(), 1);
  bus.PlaceCardAt(0x220);
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(41'000)); }), Masks{1});
  EXPECT_EQ(ValveWritesOf([&] { TickAt(Ms(46'000)); }), Masks{2});
  const Calls stopping = CallsOf([&] { TickAt(Ms(60'000)); });
  // The count of one cycle was passed long ago, yet the stop is still tried at this third cycle
  // end, and succeeds because the card is back.
  EXPECT_EQ(Calls(stopping.end() - 4, stopping.end()), (Calls{"kill timer", "mask 3", "status Stop", "beep"}));
  EXPECT_EQ(controller.RunState(), kStopState);
  EXPECT_EQ(controller.CycleIndex(), 3);
}

TEST_F(RunControllerTest, CycleEndsBehindTheErrorBoxOfAFailedStopOpenNoSecondBox) {
  schedule = MakeSchedule({{0, 8}, {1, 1}, {20, 4}}, 1);
  Method().CycleCount.Set(1);
  controller.EnterRun();
  TickAt(Ms(1'000));
  bus.RemoveCard();
  int boxes = 0;
  // Behind the box: a cycle end with the card still gone, then one with the card back.
  host.behindErrorBox = [&] {
    ++boxes;
    TickAt(Ms(40'000));
    ASSERT_EQ(controller.RunState(), kRunState);
    ASSERT_EQ(controller.CycleIndex(), 2);
    bus.PlaceCardAt(0x220);
    TickAt(Ms(60'000));
  };
  // The ticks at 40 s and 60 s run inside this one. The inner tick stops the run, and when the box
  // closes the outer one must notice that and neither beep nor write a mask again.
  TickAt(Ms(20'000));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(controller.RunState(), kStopState);
  EXPECT_EQ(controller.CycleIndex(), 3);
  EXPECT_EQ(bus.ValveWrites().back(), 0x3);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "beep"), 1);
}

TEST_F(RunControllerTest, TicksBehindTheErrorBoxOfAFailedStopRunTheNextCycle) {
  schedule = MakeSchedule({{0, 8}, {1, 1}, {6, 2}, {20, 4}}, 1);
  Method().CycleCount.Set(1);
  controller.EnterRun();
  // Two ticks, one event each, bring the next event to the cycle-end entry, so that the tick at 20
  // s writes its mask before trying to stop.
  TickAt(Ms(6'000));
  TickAt(Ms(6'055));
  ASSERT_EQ(controller.NextEvent(), 3);
  bus.RemoveCard();
  host.behindErrorBox = [&] {
    host.behindErrorBox = nullptr;
    TickAt(Ms(21'500));
  };
  bus.ClearWrites();
  TickAt(Ms(20'000));
  // Cycle-end mask, then event 1 of the next cycle behind the box; the start
  // mask is not written over it once the box is closed.
  EXPECT_EQ(bus.ValveWrites(), (Masks{4, 1}));
  EXPECT_EQ(controller.NextEvent(), 2);
  EXPECT_EQ(controller.RunState(), kRunState);
}

TEST_F(RunControllerTest, TableWithoutItsCycleEndEntryRunsToTheEnd) {
  // The end of a cycle comes from the method's 20 s and needs no entry of its own. The first one
  // therefore writes only the start mask 8, and the last only the stop mask 3.
  schedule = MakeSchedule({{0, 8}, {1, 1}, {6, 2}}, 1);
  Method().CycleCount.Set(2);
  controller.EnterRun();
  Masks writes;
  for (std::int64_t ms : {1'000, 6'000, 7'000, 19'000, 20'000, 21'000, 26'000, 30'000, 40'000}) {
    for (std::uint8_t mask : ValveWritesOf([&] { TickAt(Ms(ms)); })) writes.push_back(mask);
    EXPECT_LE(controller.NextEvent(), 3);
  }
  EXPECT_EQ(writes, (Masks{1, 2, 8, 1, 2, 3}));
  EXPECT_EQ(controller.RunState(), kStopState);
}

TEST_F(RunControllerTest, FullTableNeverLetsTheNextEventPassIndex100) {
  for (std::size_t i = 1; i < kEventEntries; ++i) {
    // Entries stand a tenth of a second apart, so those up to index 99 are due by 9.9 s, and a
    // reading of 11 s lies well before the end of the 20 s cycle.
    schedule.EventTimes[i] = F48(static_cast<long double>(i) / 10.0L);
    schedule.EventStates[i] = static_cast<std::uint8_t>(i % 16);
  }
  controller.EnterRun();
  int fired = 0;
  for (int tick = 0; tick < 300; ++tick) {
    // One event fires per tick, so the first 99 ticks fire and the rest must leave the index where
    // it is and write nothing.
    fired += static_cast<int>(ValveWritesOf([&] { TickAt(Ms(11'000)); }).size());
    ASSERT_LE(controller.NextEvent(), 100);
  }
  EXPECT_EQ(fired, 99);
  EXPECT_EQ(controller.NextEvent(), 100);
}

// Method values that no sensible entry would give, and the number of ticks after which the run
// must still come to an end.
struct ForeignCase {
  const char* name;
  long double cycleTime;
  std::int16_t cycleCount;
  int ticksToStop;
};

class ForeignMethod : public RunControllerTest, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignMethod, RunsWithinTheTableAndStops) {
  const ForeignCase& c = GetParam();
  Method().CycleTime = F48(c.cycleTime);
  Method().CycleCount.Set(c.cycleCount);
  schedule = MakeSchedule({{0, 1}, {c.cycleTime, 0}}, 0);
  controller.EnterRun();
  int ticks = 0;
  // The limit of 100 ticks keeps a method that never stops from hanging the test.
  while (controller.RunState() == kRunState && ticks < 100) {
    ++ticks;
    TickAt(ticks * kTimerPeriod);
    ASSERT_LE(controller.NextEvent(), 100);
    // No scale: the line stands at the chart's left edge until the stop erases it.
    if (controller.RunState() == kRunState) {
      EXPECT_EQ(controller.Cursor().left, kTrack.chartLeft);
    }
  }
  EXPECT_EQ(ticks, c.ticksToStop);
  EXPECT_EQ(controller.RunState(), kStopState);
}

INSTANTIATE_TEST_SUITE_P(Values, ForeignMethod,
                         testing::Values(
                             // no cycle time: a cycle ends at every pass, one pass per tick in common work
                             ForeignCase{"ZeroCycleTime", 0, 3, 3}, ForeignCase{"NegativeCycleTime", -1, 2, 2},
                             // no cycle count: the method runs one cycle
                             ForeignCase{"ZeroCycleCount", 0.2L, 0, 4}, ForeignCase{"NegativeCycleCount", 0.2L, -5, 4}),
                         CaseName{});

// --- The cursor across repaints -------------------------------------------------

TEST_F(RunControllerTest, RepaintKeepsTheCursorLineOnTheChart) {
  controller.EnterRun();
  TickAt(Ms(10'000));
  const int left = controller.Cursor().left;
  host.RedrawChart();
  // Inverts the same column again without moving the rectangle. Without it, the next tick's erase
  // would invert a column that the repaint had already cleared and leave a stray line there.
  controller.RestoreCursorAfterRepaint();
  EXPECT_EQ(host.invertedColumns, std::set<int>{left});
  TickAt(Ms(20'000));
  EXPECT_EQ(host.invertedColumns, std::set<int>{controller.Cursor().left});
}

TEST_F(RunControllerTest, RepaintLeavesALineOffTheChartAndAParkedCursorAlone) {
  // The column is 35 + 600 = 635, right of the chart but still on the 640-pixel screen. The
  // repaint does not touch it, so inverting it again would remove the line instead of restoring
  // it.
  schedule.PixelsPerSecond = F48(60);  // 10 s lands right of the chart
  controller.EnterRun();
  TickAt(Ms(10'000));
  ASSERT_GE(controller.Cursor().left, kTrack.chartRight);
  host.RedrawChart();
  EXPECT_TRUE(CallsOf([&] { controller.RestoreCursorAfterRepaint(); }).empty());
  EXPECT_EQ(host.invertedColumns, std::set<int>{controller.Cursor().left});

  // Inverts the line away and parks the cursor, after which a repaint has nothing to restore.
  controller.EraseCursor();
  EXPECT_TRUE(host.invertedColumns.empty());
  host.RedrawChart();
  EXPECT_TRUE(CallsOf([&] { controller.RestoreCursorAfterRepaint(); }).empty());
}

// --- The observer ----------------------------------------------------------------

// Logs what the observer is told among the host's calls, so that its place
// between the writes shows.
class LoggingObserver final : public RunObserver {
 public:
  // Holds a reference to the host's own log, not a copy, so both write to one sequence.
  explicit LoggingObserver(Calls& calls) : calls_(calls) {}
  void RunStarting() override { calls_.emplace_back("starting"); }
  void SpellEnded() override { calls_.emplace_back("spell ended"); }
  void ValveWritten(const ValveWrite& write) override {
    std::string row = std::string(write.written ? "wrote " : "skipped ") + kCauses[static_cast<int>(write.cause)] +
                      " mask " + std::to_string(write.mask) + " cycle " + std::to_string(write.cycle);
    // The event, the reading and the planned time are optional, and a row shows only those that
    // were given. A command such as Pause has none of them.
    if (write.event) row += " event " + std::to_string(*write.event);
    if (write.reading) row += " at " + Seconds(*write.reading);
    if (write.planned) row += " planned " + Seconds(*write.planned);
    calls_.push_back(row);
  }

 private:
  // Indexed by the numeric value of the cause, so the order here has to follow the enumeration.
  static constexpr const char* kCauses[] = {"run start", "event", "cycle end", "stop", "pause", "clean", "end"};
  // std::to_string rounds to six decimals, which hides small binary errors, and the cut leaves six
  // characters: 1.002 gives 1.0020 and 20.01 gives 20.010.
  static std::string Seconds(long double value) { return std::to_string(static_cast<double>(value)).substr(0, 6); }
  Calls& calls_;
};

class ObservedRunTest : public RunControllerTest {
 protected:
  // Attached in the constructor's body, when the observer member already exists.
  ObservedRunTest() { controller.SetObserver(&observer); }
  // The observer's lines only.
  Calls ObservedOf(const std::function<void()>& action) {
    // Works on a copy, so the full log stays in host.calls.
    Calls observed = CallsOf(action);
    std::erase_if(observed, [](const std::string& call) {
      return !call.starts_with("wrote") && !call.starts_with("skipped") && !call.starts_with("spell") &&
             !call.starts_with("starting");
    });
    return observed;
  }
  LoggingObserver observer{host.calls};
};

TEST_F(ObservedRunTest, EveryWriteIsToldWithItsReadingAndPlanAndTheSpellsEnd) {
  EXPECT_EQ(CallsOf([&] { controller.EnterRun(); }),
            (Calls{"starting", "status Run", "start timer", "mask 0",
                   "wrote run start mask 0 cycle 0 event 0 planned 0.0000", "spell ended"}));
  EXPECT_EQ(ObservedOf([&] { TickAt(Ms(1'002)); }),
            (Calls{"wrote event mask 1 cycle 0 event 1 at 1.0020 planned 1.0000", "spell ended"}));
  // One event per pass: at 20.01 s the 6 s event goes out, the cycle end
  // leaves the 20 s entry behind and starts the next cycle.
  EXPECT_EQ(ObservedOf([&] { TickAt(Ms(20'010)); }),
            (Calls{"wrote event mask 0 cycle 0 event 2 at 20.010 planned 6.0000",
                   "skipped event mask 0 cycle 0 event 3 at 20.010 planned 20.000",
                   "wrote cycle end mask 0 cycle 1 event 0 at 20.010 planned 20.000", "spell ended"}));
  EXPECT_EQ(ObservedOf([&] { TickAt(Ms(20'500)); }), Calls{"spell ended"});
  // The index shown is that of the running cycle, and the command is followed by the end-of-spell
  // notice just as a tick is.
  EXPECT_EQ(ObservedOf([&] { controller.EnterPause(); }), (Calls{"wrote pause mask 5 cycle 1", "spell ended"}));
}

TEST_F(ObservedRunTest, TheRunsOwnEndIsToldWithTheLastCycleEnd) {
  Method().CycleCount.Set(1);
  controller.EnterRun();
  TickAt(Ms(1'000));
  TickAt(Ms(6'000));
  // The final stop is told with the cause "end" and with its reading and plan, which a stop by
  // command lacks. Nothing is skipped, because the earlier ticks had already served events 1 and
  // 2.
  EXPECT_EQ(ObservedOf([&] { TickAt(Ms(20'000)); }),
            (Calls{"wrote event mask 0 cycle 0 event 3 at 20.000 planned 20.000",
                   "wrote end mask 3 cycle 1 at 20.000 planned 20.000", "spell ended"}));
}

TEST_F(ObservedRunTest, ACommandTheCardRefusesTellsNothingButTheSpellsEnd) {
  controller.EnterRun();
  bus.RemoveCard();
  // The mask was never written, so no row may claim it.
  EXPECT_EQ(ObservedOf([&] { controller.EnterStop(); }), Calls{"spell ended"});
  // A refused Run does not even report that it is starting, as the card is checked before the
  // observer is told.
  EXPECT_TRUE(ObservedOf([&] { controller.EnterRun(); }).empty());
}

}  // namespace
}  // namespace sorvenna
