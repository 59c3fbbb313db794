/*
 * Computes the counter from elapsed clock time at each read instead of keeping a running count, so
 * a restart only moves the start instant. Port accesses go through OffsetOf first, and two pieces
 * of state link one access to the next: the armed flag between two writes and the latched high
 * word between two reads.
 */
#include "card/simulated_card.h"

#include <chrono>
#include <utility>

namespace sorvenna {

namespace {
constexpr std::int64_t kNanosecondsPerCount = 10'000;
constexpr std::uint8_t kIdentification = 0x4E;
constexpr std::uint8_t kEmptyByte = 0xFF;
constexpr std::uint16_t kEmptyWord = 0xFFFF;

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SimulatedCard::SimulatedCard(std::uint16_t base) : SimulatedCard(base, SteadyNanoseconds) {}

SimulatedCard::SimulatedCard(std::uint16_t base, Clock clock)
    : base_(base), clock_(std::move(clock)), startNanoseconds_(clock_()) {}

int SimulatedCard::OffsetOf(std::uint16_t port) const {
  // Unsigned 16-bit arithmetic, so that a card at 0xFFFE owns 0xFFFE..0x0001.
  const auto offset = static_cast<std::uint16_t>(port - base_);
  // With base 0xFFFE, port 0x0001 gives 3, while 0xFFFD gives 0xFFFF and so -1.
  return offset < 4 ? offset : -1;
}

std::int64_t SimulatedCard::CountsAt(std::int64_t nanoseconds) const {
  return (nanoseconds - startNanoseconds_) / kNanosecondsPerCount;
}

std::uint8_t SimulatedCard::ReadByte(std::uint16_t port) { return OffsetOf(port) == 1 ? kIdentification : kEmptyByte; }

void SimulatedCard::WriteByte(std::uint16_t port, std::uint8_t value) {
  const int offset = OffsetOf(port);
  if (offset < 0) return;
  // A write to any of the card's ports disarms, even one to base+3; only a 0 to base+1 arms again.
  const bool armed = std::exchange(restartArmed_, false);
  if (offset == 1 && value == 0) {
    restartArmed_ = true;
  } else if (offset == 0 && value == 1 && armed) {
    startNanoseconds_ = clock_();
  } else if (offset == 2) {
    latch_ = value;
    if (observer_) {
      const std::int64_t now = clock_();
      observer_(value, now, CountsAt(now));
    }
  }
}

std::uint16_t SimulatedCard::ReadWord(std::uint16_t port) {
  const int offset = OffsetOf(port);
  if (offset == 0) {
    // The cast wraps at 2^32: 4294967301 counts read as 5.
    const auto counter = static_cast<std::uint32_t>(CountsAt(clock_()));
    // If the count goes from 65535 to 65536 between the two reads, the pair still gives 65535.
    latchedHigh_ = static_cast<std::uint16_t>(counter >> 16);
    return static_cast<std::uint16_t>(counter & 0xFFFF);
  }
  if (offset == 2) return latchedHigh_;
  return kEmptyWord;
}

}  // namespace sorvenna
