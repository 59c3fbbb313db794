#include "card/run_counter.h"

namespace sorvenna {

namespace {
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
constexpr std::uint32_t kHighWordAllOnes = 0xFFFF;
constexpr std::uint32_t kLowWordAllOnes = 0xFFFF;
constexpr std::uint32_t kHighWordUnit = 0x10000;  // 0.65536 s of counts
}  // namespace

void RunCounter::Restart() {
  card_.WriteBase1Zero();
  card_.WriteBase0One();
  lastCount_ = 0;
  runCounts_ = 0;
}

std::optional<Float48> RunCounter::ReadSeconds() {
  const std::uint32_t count = card_.ReadCount();
  // Unsigned, so a step back is a very large one.
  const std::uint32_t step = count - lastCount_;
  if (!CountingCardGives(count, step)) return std::nullopt;
  // A card answering again between the two words gave a low word of all
  // ones, up to one high-word unit ahead of its count. The readings behind
  // it go on from it once the counter has passed it, so that the run is not
  // left ahead of the card for the rest of its time.
  const bool behindASilentLowWord =
      (lastCount_ & kLowWordAllOnes) == kLowWordAllOnes && step != 0 && lastCount_ - count < kHighWordUnit;
  if (!behindASilentLowWord) lastCount_ = count;
  if (step <= kLongestStep) runCounts_ += step;
  // The factor is the extended value nearest to 0.00001; any 64-bit count
  // times it lies well inside the Float48 range.
  return *Float48::TryEncode(static_cast<long double>(runCounts_) * 0.00001L);
}

bool RunCounter::CountingCardGives(std::uint32_t count, std::uint32_t step) const {
  if (count == kAllOnes) return false;
  // A running counter read every 55 ms comes to high word 0xFFFF (its last
  // 0.66 s before the wrap) in a step shorter than one high-word unit; a
  // longer one is a high word that fell silent, also from 0xFFFE.
  return (count >> 16) != kHighWordAllOnes || step < kHighWordUnit;
}

}  // namespace sorvenna
