/*
 * Plays back scripted card contents and logs writes without acting on them, so a restart sequence
 * leaves the count as it was. A low-word read fixes the count that the next high-word read is
 * taken from.
 */
#include "card/test_card.h"

namespace sorvenna {

void TestCard::PlaceCardAt(std::uint16_t base) {
  base_ = base;
  present_ = true;
}

// Only stops the fixed 0x4E: a byte set for base+1 shows again, and the counter still answers.
void TestCard::RemoveCard() { present_ = false; }

void TestCard::QueueCounts(std::vector<std::int64_t> counts) {
  queued_.insert(queued_.end(), counts.begin(), counts.end());
}

// Compares with the present base, so writes made before the card was moved drop out.
std::vector<std::uint8_t> TestCard::ValveWrites() const {
  std::vector<std::uint8_t> values;
  for (const Write& write : writes_) {
    if (write.port == static_cast<std::uint16_t>(base_ + 2)) values.push_back(write.value);
  }
  return values;
}

std::uint8_t TestCard::ReadByte(std::uint16_t port) {
  if (present_ && port == static_cast<std::uint16_t>(base_ + 1)) return 0x4E;
  const auto found = bytes_.find(port);
  return found == bytes_.end() ? 0xFF : found->second;
}

void TestCard::WriteByte(std::uint16_t port, std::uint8_t value) { writes_.push_back({port, value}); }

std::uint16_t TestCard::ReadWord(std::uint16_t port) {
  if (port == base_) {
    std::int64_t counts = count_;
    if (!queued_.empty()) {
      counts = queued_.front();
      queued_.pop_front();
    }
    latchedCount_ = static_cast<std::uint32_t>(counts);
    return static_cast<std::uint16_t>(latchedCount_ & 0xFFFF);
  }
  if (port == static_cast<std::uint16_t>(base_ + 2)) return static_cast<std::uint16_t>(latchedCount_ >> 16);
  return 0xFFFF;
}

}  // namespace sorvenna
