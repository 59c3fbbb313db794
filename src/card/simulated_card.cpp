/*
 * Answers port reads and writes by their offset from the base, passing counter traffic to counter_
 * and keeping the latch itself; ports outside the card read as all ones and ignore writes.
 */
#include "card/simulated_card.h"

#include <utility>

namespace sorvenna {

namespace {
constexpr std::uint8_t kIdentification = 0x4E;
constexpr std::uint8_t kEmptyByte = 0xFF;
constexpr std::uint16_t kEmptyWord = 0xFFFF;
}  // namespace

SimulatedCard::SimulatedCard(std::uint16_t base) : SimulatedCard(base, SteadyNanoseconds) {}

SimulatedCard::SimulatedCard(std::uint16_t base, Clock clock) : base_(base), counter_(std::move(clock)) {}

int SimulatedCard::OffsetOf(std::uint16_t port) const {
  // Unsigned 16-bit arithmetic, so that a card at 0xFFFE owns 0xFFFE..0x0001.
  const auto offset = static_cast<std::uint16_t>(port - base_);
  // With base 0x220, port 0x223 gives 3, while port 0x21F wraps to 0xFFFF and gives -1.
  return offset < 4 ? offset : -1;
}

std::uint8_t SimulatedCard::ReadByte(std::uint16_t port) { return OffsetOf(port) == 1 ? kIdentification : kEmptyByte; }

void SimulatedCard::WriteByte(std::uint16_t port, std::uint8_t value) {
  const int offset = OffsetOf(port);
  if (offset < 0) return;
  counter_.Write(offset, value);
  if (offset != 2) return;
  latch_ = value;
  if (observer_) {
    // One clock reading serves both values, so the observer's time and counts belong to the same
    // instant.
    const std::int64_t now = counter_.Now();
    observer_(value, now, counter_.CountsAt(now));
  }
}

std::uint16_t SimulatedCard::ReadWord(std::uint16_t port) {
  const int offset = OffsetOf(port);
  return offset < 0 ? kEmptyWord : counter_.ReadWord(offset);
}

}  // namespace sorvenna
