#pragma once

#include <cstdint>
#include <optional>

#include "card/interface_card.h"
#include "store/float48.h"

namespace sorvenna {

// The card's counter as a run reads it: the time since the run's restart,
// carried on past the counter's 32 bits. The card's count turns negative as
// a signed number after 21474.83647 s and wraps after 42949.67296 s, but a
// run reads it every 55 ms, far more often, so the step from one reading to
// the next is always known and goes into a count of 64 bits.
//
// Readings that no counting card gives are not taken as time:
// - all ones, what the bus reads where nothing answers, and a high word of
//   all ones reached in a step of 0x10000 counts or more (the card fell
//   silent between the two words, also in the last 0.66 s before the wrap):
//   the card does not answer, and the reading gives no time at all. When
//   the card answers again, the step from the last count taken is the time
//   that went by;
// - a step back of less than 0x10000 counts from a reading whose low word
//   was all ones (the card answered again between the two words): the
//   reading gives the time the run had reached, and the count goes on from
//   that reading once the counter has passed it;
// - a longer step back, or one forward by more than kLongestStep: the
//   counter was restarted or jumped (another copy of the program pressed
//   Run on the same card, the card lost power, the machine slept). The
//   reading gives the time the run had reached, and the new count is the
//   base from then on.
class RunCounter {
 public:
  // Longer than the program ever leaves the counter unread during a run.
  static constexpr std::uint32_t kLongestStep = 6'000'000;  // 60 s of counts

  explicit RunCounter(InterfaceCard& card) : card_(card) {}

  // Restarts the card's counter, WriteBase1Zero then WriteBase0One: this
  // instant is time 0.
  void Restart();
  // Seconds since the restart: the counts times the long double nearest to
  // 0.00001, rounded to Float48. Up to 2^31 - 1 counts this is the card's
  // count as a signed number, to the byte. Empty when the card does not
  // answer.
  std::optional<Float48> ReadSeconds();

 private:
  bool CountingCardGives(std::uint32_t count, std::uint32_t step) const;

  InterfaceCard& card_;
  std::uint32_t lastCount_ = 0;
  std::int64_t runCounts_ = 0;
};

}  // namespace sorvenna
