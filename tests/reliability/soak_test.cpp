// A long run in simulated time: a dense method of 32767 cycles, 52427 s,
// past both of the counter's wraps (the signed top at 21474.83647 s and the
// 32 bits at 42949.67296 s), ticked through the real controller in precision
// work with a counter that runs between readings. The card falls silent for
// a second three times: before the signed top, between the two wraps and
// after the second. Every latch write is checked as it happens: the right
// mask, in order, no earlier than its instant and only a few milliseconds
// after it, and nothing at all while the card is silent. The heap is
// watched through a replaced global operator new: once the first cycle is
// behind, the run allocates nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/allocation_count.h"
#include "support/headless_window.h"
#include "ui/command_ids.h"

namespace sorvenna::reliability {
namespace {

constexpr std::int16_t kCycles = 32'767;
constexpr long double kCycleTime = 1.6L;         // 32767 cycles: 52427.2 s, 14 h 34 min
constexpr std::int64_t kCountsPerReading = 500;  // 5 ms
// A switching comes at most this long after its instant (or after the first
// timer message, for the instants before it): an instant between two
// polling spells (55 ms apart, 53 ms long) waits for the next message's
// cursor reading and first pass, three readings; one reading more for the
// second instant waiting at the first message.
constexpr long double kLatestSwitching = 0.002L + 4 * 0.005L;
constexpr long double kFirstMessage = 0.055L;
// When the card answers again, the instants that came due while it was
// silent (a second of them) are switched one per pass, 10 ms apart.
constexpr long double kSilence = 1.0L;
constexpr long double kCatchingUp = 0.25L;
constexpr long double kSilences[] = {15'000.0L, 30'000.0L, 45'000.0L};
constexpr std::uint16_t kCardAddress = 0x220;
constexpr std::uint16_t kElsewhere = 0x300;

std::string Repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Fifteen switching instants in a cycle of 1.6 s, all four valves, none
// closer than 35 ms to another or to the cycle's end: one pass (two
// readings, 10 ms) never has two of them due.
TSettings DenseMethod() {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.ValveTimes[0].Assign(".05" + Repeated(",.1", 5));  // 0.05, 0.15, ... 0.55
  method.ValveTimes[1].Assign(".6" + Repeated(",.2", 3));   // 0.6, 0.8, 1.0, 1.2
  method.ValveTimes[2].Assign("1.25,.1,.1");                // 1.25, 1.35, 1.45
  method.ValveTimes[3].Assign(".015,1.5");                  // 0.015, 1.515
  method.CycleTime = *Float48::TryEncode(kCycleTime);
  method.CycleCount.Set(kCycles);
  method.StopValves = 0x0C;
  settings.PrecisionWork = 1;
  return settings;
}

// Follows the run write by write: which entry of which cycle comes next,
// and when it is due. Allocates nothing.
class LatchFollower {
 public:
  LatchFollower(const Schedule& schedule, const TMethod& method) : schedule_(schedule), method_(method) {
    while (!(schedule_.EventTimes[cycleEnd_] == method_.CycleTime)) ++cycleEnd_;
  }

  void Observe(std::uint8_t mask, std::int64_t count) {
    const long double now = static_cast<long double>(count) / kCountsPerSecond;
    const long double due = DueAt();
    const std::uint8_t expected = stopped_ ? method_.StopValves : schedule_.EventStates[entry_];
    long double latest = std::max(due, kFirstMessage) + kLatestSwitching;
    if (due < answeredAgain_ + kCatchingUp) latest = std::max(latest, answeredAgain_ + kCatchingUp);
    if (now > due + kLatestSwitching) ++caughtUp_;
    // Instants are stored rounded to Float48, so "not before" allows less than
    // one count of the counter.
    const long double earliest = due - 0.5L / kCountsPerSecond;
    if (mask != expected || now < earliest || now > latest) Wrong(mask, expected, now, due);
    ++writes_;
    Advance();
  }

  // The card answered again at this card time after falling silent.
  void AnsweredAgainAt(long double seconds) { answeredAgain_ = seconds; }

  long Writes() const { return writes_; }
  long CaughtUp() const { return caughtUp_; }
  long Mistakes() const { return mistakes_; }
  const char* FirstMistake() const { return first_; }
  bool Stopped() const { return stopped_ && entry_ == 1; }
  std::size_t CycleEnd() const { return cycleEnd_; }

 private:
  long double DueAt() const {
    const long double cycleStart = static_cast<long double>(cycle_) * method_.CycleTime.Value();
    if (stopped_) return cycleStart;
    return cycleStart + (entry_ == 0 ? 0.0L : schedule_.EventTimes[entry_].Value());
  }

  // Entry 0 starts a cycle; the cycle-end entry is followed in the same pass
  // by the next cycle's entry 0, or after the last cycle by the Stop mask.
  void Advance() {
    if (stopped_) {
      entry_ = 1;
    } else if (entry_ < cycleEnd_) {
      ++entry_;
    } else {
      ++cycle_;
      entry_ = 0;
      stopped_ = cycle_ == method_.CycleCount.Get();
    }
  }

  void Wrong(std::uint8_t mask, std::uint8_t expected, long double now, long double due) {
    if (mistakes_++ == 0) {
      std::snprintf(first_, sizeof first_, "write %ld: mask 0x%02X at %.6Lf s, expected 0x%02X due at %.6Lf s", writes_,
                    mask, now, expected, due);
    }
  }

  const Schedule& schedule_;
  const TMethod& method_;
  std::size_t cycleEnd_ = 1;
  long cycle_ = 0;
  std::size_t entry_ = 0;
  bool stopped_ = false;
  long writes_ = 0;
  long mistakes_ = 0;
  long caughtUp_ = 0;
  long double answeredAgain_ = -1.0L;
  char first_[160] = "";
};

// Whether a card time lies in one of the seconds the card is silent.
bool Silent(long double seconds) {
  return std::any_of(std::begin(kSilences), std::end(kSilences),
                     [seconds](long double from) { return seconds >= from && seconds < from + kSilence; });
}

TEST(Soak, DenseMethodPastBothWrapsFiresEveryEventInOrderThroughSilencesAndAllocatesNothing) {
  const long atStart = AllocationsSoFar();
  // A small screen: the cursor line is short, the run is what is tested.
  StartedProgram program(DenseMethod(), {320, 360});
  ASSERT_GT(AllocationsSoFar(), atStart) << "the replaced operator new is not in use";
  ASSERT_EQ(program.prepared, 0);
  HeadlessWindow& window = program.window;
  ASSERT_TRUE(window.menu.IsChecked(kPrecisionWorkCommand));
  LatchFollower follower(window.Table(), window.Method());
  ASSERT_EQ(follower.CycleEnd(), 16u);

  window.bus.countsPerReading = kCountsPerReading;
  window.bus.onLatch = [&](std::uint8_t mask, std::int64_t count) { follower.Observe(mask, count); };
  window.card.SetCount(0);
  window.Command(kRunCommand);

  const auto cycleCounts = static_cast<std::int64_t>(kCycleTime * kCountsPerSecond);
  long messages = 0;
  long silentMessages = 0;
  long writesWhileSilent = 0;
  long allocationsAfterTheFirstCycle = -1;
  int mostCyclesBehind = 0;
  while (window.TimerRunning() && messages < 1'100'000) {
    const std::int64_t due = ++messages * kTimerPeriodCounts;
    if (window.card.Count() < due) window.card.SetCount(due);
    // A silent card is read nowhere, but its counter counts on.
    if (window.card.Base() == kElsewhere) window.card.Advance(kTimerPeriodCounts);
    const long double now = static_cast<long double>(window.card.Count()) / kCountsPerSecond;
    const bool silent = Silent(now);
    if (silent != (window.card.Base() == kElsewhere)) {
      window.card.PlaceCardAt(silent ? kElsewhere : kCardAddress);
      if (!silent) follower.AnsweredAgainAt(now);
    }
    window.TimerMessage();
    if (silent) {
      ++silentMessages;
      writesWhileSilent += static_cast<long>(window.card.Writes().size());
    }
    window.card.ClearWrites();
    ASSERT_LT(window.Run().NextEvent(), kEventEntries);
    ASSERT_LE(window.Run().NextEvent(), follower.CycleEnd());
    const int behind = static_cast<int>(window.card.Count() / cycleCounts) - window.Run().CycleIndex();
    mostCyclesBehind = std::max(mostCyclesBehind, behind);
    if (allocationsAfterTheFirstCycle < 0 && window.Run().CycleIndex() >= 1) {
      allocationsAfterTheFirstCycle = AllocationsSoFar();
    }
  }
  const long allocationsDuringTheRun = AllocationsSoFar() - allocationsAfterTheFirstCycle;

  const long double seconds = static_cast<long double>(window.card.Count()) / kCountsPerSecond;
  std::printf(
      "[ counts   ] %ld timer messages (%ld with the card silent), %.2Lf s of counter time, %d cycles, "
      "%ld latch writes (%ld caught up after a silence), %ld mistakes, %ld allocations after the first "
      "cycle, at most %d cycle behind the counter\n",
      messages, silentMessages, seconds, window.Run().CycleIndex(), follower.Writes(), follower.CaughtUp(),
      follower.Mistakes(), allocationsDuringTheRun, mostCyclesBehind);
  EXPECT_GT(seconds, 50'000.0L);
  EXPECT_GE(silentMessages, 3 * 17);
  EXPECT_LE(silentMessages, 3 * 19);
  EXPECT_EQ(writesWhileSilent, 0);
  EXPECT_GT(follower.CaughtUp(), 0);
  EXPECT_EQ(follower.Mistakes(), 0) << follower.FirstMistake();
  EXPECT_TRUE(follower.Stopped());
  EXPECT_EQ(window.State(), kStopState);
  EXPECT_EQ(window.Run().CycleIndex(), kCycles);
  EXPECT_EQ(window.LastMask(), window.Method().StopValves);
  EXPECT_EQ(window.services.beeps, 1);
  EXPECT_LE(mostCyclesBehind, 1);
  EXPECT_EQ(allocationsDuringTheRun, 0);
  // Every entry up to the cycle end once a cycle, plus the start and the stop.
  EXPECT_EQ(follower.Writes(), 1 + static_cast<long>(kCycles) * static_cast<long>(follower.CycleEnd() + 1));
}

}  // namespace
}  // namespace sorvenna::reliability
