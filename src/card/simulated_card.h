#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "card/port_bus.h"

namespace sorvenna {

// An LPQ-716 in software, so that the program runs without the hardware.
// It answers at its own four ports only; the rest of the bus is empty.
//
//   base+0  word read: counter bits 0-15; latches bits 16-31 for base+2
//           byte write 1: restarts the counter, if it directly follows
//           a write of 0 to base+1 (no other write to the card between)
//   base+1  byte read: 0x4E; byte write 0: arms the restart
//   base+2  word read: the counter's bits 16-31 latched by the last base+0
//           read; byte write: the output latch
//
// The counter counts 10 us steps of a monotonic clock, from construction
// until the first restart and from each restart on; it is 32 bits wide and
// wraps. The latch holds 0 (all valves off) until the first write.
class SimulatedCard final : public PortBus {
 public:
  // Nanoseconds of a clock that never goes back.
  using Clock = std::function<std::int64_t()>;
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
  std::int64_t CountsAt(std::int64_t nanoseconds) const;

  std::uint16_t base_;
  Clock clock_;
  std::int64_t startNanoseconds_;
  bool restartArmed_ = false;
  std::uint16_t latchedHigh_ = 0;
  std::uint8_t latch_ = 0;
  LatchObserver observer_;
};

}  // namespace sorvenna
