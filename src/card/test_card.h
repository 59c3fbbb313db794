#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "card/port_bus.h"

namespace sorvenna {

// The card the tests drive: port contents and counter words are scripted,
// and every write is recorded in order. It never sleeps; time is what the
// test says it is.
class TestCard final : public PortBus {
 public:
  struct Write {
    std::uint16_t port;
    std::uint8_t value;
    friend bool operator==(const Write&, const Write&) = default;
  };

  explicit TestCard(std::uint16_t base = 0x220) { PlaceCardAt(base); }

  // Makes the identification register answer 0x4E at base+1 (or not at all).
  void PlaceCardAt(std::uint16_t base);
  void RemoveCard();
  void SetByte(std::uint16_t port, std::uint8_t value) { bytes_[port] = value; }

  // The counter reads as this many 10 us counts until told otherwise.
  void SetCount(std::int64_t counts) { count_ = counts; }
  void Advance(std::int64_t counts) { count_ += counts; }
  std::int64_t Count() const { return count_; }
  // Readings to hand out before falling back to SetCount's value, one per
  // low-word read (the high word follows from the same count).
  void QueueCounts(std::vector<std::int64_t> counts);
  // The count the latest counter reading latched.
  std::uint32_t LatchedCount() const { return latchedCount_; }

  const std::vector<Write>& Writes() const { return writes_; }
  std::vector<std::uint8_t> ValveWrites() const;  // values written to base+2
  void ClearWrites() { writes_.clear(); }
  void ReserveWrites(std::size_t count) { writes_.reserve(count); }
  std::uint16_t Base() const { return base_; }

  std::uint8_t ReadByte(std::uint16_t port) override;
  void WriteByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t ReadWord(std::uint16_t port) override;

 private:
  std::uint16_t base_ = 0x220;
  bool present_ = true;
  std::map<std::uint16_t, std::uint8_t> bytes_;
  std::int64_t count_ = 0;
  std::deque<std::int64_t> queued_;
  std::uint32_t latchedCount_ = 0;
  std::vector<Write> writes_;
};

}  // namespace sorvenna
