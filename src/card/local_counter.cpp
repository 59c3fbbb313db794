/*
 * Derives the counter from elapsed clock time instead of ticking: a restart just moves the start
 * time, and a read of the low word fixes the high word that a following read at offset 2 returns.
 */
#include "card/local_counter.h"

#include <chrono>
#include <utility>

namespace sorvenna {

namespace {
constexpr std::int64_t kNanosecondsPerCount = 10'000;
constexpr std::uint16_t kEmptyWord = 0xFFFF;
}  // namespace

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LocalCounter::LocalCounter(Clock clock) : clock_(std::move(clock)), startNanoseconds_(clock_()) {}

std::int64_t LocalCounter::CountsAt(std::int64_t nanoseconds) const {
  return (nanoseconds - startNanoseconds_) / kNanosecondsPerCount;
}

void LocalCounter::Write(int offset, std::uint8_t value) {
  const bool armed = std::exchange(restartArmed_, false);
  if (offset == 1 && value == 0) {
    restartArmed_ = true;
  } else if (offset == 0 && value == 1 && armed) {
    startNanoseconds_ = clock_();
  }
}

std::uint16_t LocalCounter::ReadWord(int offset) {
  if (offset == 0) {
    // The cast keeps the low 32 bits: 655,360,000 ns after the start is 65,536 counts, so the low
    // word is 0 and the latched high word 1.
    const auto counter = static_cast<std::uint32_t>(CountsAt(clock_()));
    latchedHigh_ = static_cast<std::uint16_t>(counter >> 16);
    return static_cast<std::uint16_t>(counter & 0xFFFF);
  }
  if (offset == 2) return latchedHigh_;
  return kEmptyWord;
}

}  // namespace sorvenna
