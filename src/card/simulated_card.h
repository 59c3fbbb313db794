#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "card/local_counter.h"
#include "card/port_bus.h"

namespace sorvenna {

// An LPQ-716 in software, so that the program runs without the hardware.
// It answers at its own four ports only; the rest of the bus is empty.
// Its counter is a LocalCounter; base+1 reads 0x4E, and a byte written to
// base+2 goes to the output latch, which holds 0 (all valves off) until the
// first write.
class SimulatedCard final : public PortBus {
 public:
  // Nanoseconds of a clock that never goes back.
  using Clock = LocalCounter::Clock;
  // Sees each write to the latch: the mask, the clock's nanoseconds and the
  // counts since the counter's start (not wrapped to 32 bits).
  using LatchObserver = std::function<void(std::uint8_t, std::int64_t, std::int64_t)>;

  explicit SimulatedCard(std::uint16_t base = 0x220);
  SimulatedCard(std::uint16_t base, Clock clock);

  std::uint8_t Latch() const { return latch_; }
  std::uint16_t Base() const { return base_; }
  void SetLatchObserver(LatchObserver observer) { observer_ = std::move(observer); }

  std::uint8_t ReadByte(std::uint16_t port) override;
  void WriteByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t ReadWord(std::uint16_t port) override;

 private:
  // Which of the card's four ports a port is, or -1 for none of them.
  int OffsetOf(std::uint16_t port) const;

  std::uint16_t base_;
  LocalCounter counter_;
  std::uint8_t latch_ = 0;
  LatchObserver observer_;
};

}  // namespace sorvenna
