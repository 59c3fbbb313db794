/*
 * Moves one scripted clock forward through waits, sleeps and counter readings, and derives the
 * card's count from it.
 */
#include "runner/scripted_rig.h"

#include <algorithm>

namespace sorvenna::runner {

int ScriptedTime::WaitUntil(std::int64_t deadlineNs) {
  ++waits;
  // A signal due exactly at the deadline still wins; an overdue one leaves the clock unmoved.
  if (pending && pending->atNs <= deadlineNs) {
    ns = std::max(ns, pending->atNs);
    const int signal = pending->signal;
    pending.reset();
    return signal;
  }
  ns = std::max(ns, deadlineNs);
  return 0;
}

void ScriptedTime::SleepUntil(std::int64_t deadlineNs) {
  ++sleeps;
  ns = std::max(ns, deadlineNs);
}

void ClockedCard::WriteByte(std::uint16_t port, std::uint8_t value) {
  // Tested before armed_ is overwritten: only 0 to base + 1, directly followed by 1 to base,
  // restarts the count.
  const bool restart = armed_ && port == card.Base() && value == 1;
  armed_ = port == static_cast<std::uint16_t>(card.Base() + 1) && value == 0;
  if (restart) restartNs_ = time_.ns;
  if (port == static_cast<std::uint16_t>(card.Base() + 2)) latched.push_back({value, Count()});
  card.WriteByte(port, value);
}

std::uint16_t ClockedCard::ReadWord(std::uint16_t port) {
  if (port == card.Base()) {
    ++readings;
    // Time passes before the count is taken: by default, five back-to-back readings after a
    // restart reach 10'000 ns, count 1.
    time_.ns += readingNs;
    if (silentFromNs && time_.ns >= *silentFromNs) card.RemoveCard();
    card.SetCount(Count());
  }
  return card.ReadWord(port);
}

}  // namespace sorvenna::runner
