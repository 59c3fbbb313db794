#include "card/run_counter.h"

namespace sorvenna {

namespace {
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
constexpr std::uint32_t kHighWordAllOnes = 0xFFFF;
}  // namespace

void RunCounter::Restart() {
  card_.WriteBase1Zero();
  card_.WriteBase0One();
  lastCount_ = 0;
  runCounts_ = 0;
}

std::optional<Float48> RunCounter::ReadSeconds() {
  const std::uint32_t count = card_.ReadCount();
  if (!CountingCardGives(count)) return std::nullopt;
  // Unsigned, so a step back is a very large one.
  const std::uint32_t step = count - lastCount_;
  lastCount_ = count;
  if (step <= kLongestStep) runCounts_ += step;
  // The factor is the extended value nearest to 0.00001; any 64-bit count
  // times it lies well inside the Float48 range.
  return *Float48::TryEncode(static_cast<long double>(runCounts_) * 0.00001L);
}

bool RunCounter::CountingCardGives(std::uint32_t count) const {
  if (count == kAllOnes) return false;
  // A running counter reaches high word 0xFFFF (its last 0.66 s before the
  // wrap) through 0xFFFE; straight from lower down it is a silent high word.
  return (count >> 16) != kHighWordAllOnes || (lastCount_ >> 16) >= kHighWordAllOnes - 1;
}

}  // namespace sorvenna
