#pragma once

#include <cstdint>
#include <functional>

namespace sorvenna {

// The counter registers of a card kept in software, on a monotonic clock:
//
//   base+0  word read: counter bits 0-15; latches bits 16-31 for base+2
//           byte write 1: restarts the counter, if it directly follows
//           a write of 0 to base+1 (no other write to the card between)
//   base+1  byte write 0: arms the restart
//   base+2  word read: the counter's bits 16-31 latched by the last base+0
//           read
//
// It counts 10 us steps from construction until the first restart and from
// each restart on; 32 bits wide, wrapping. The simulated card and the
// Modbus module both count this way: a module has no counter of its own.
class LocalCounter {
 public:
  // Nanoseconds of a clock that never goes back.
  using Clock = std::function<std::int64_t()>;

  explicit LocalCounter(Clock clock);

  // A byte written at the card's offset 0..3: the restart pair acts, any
  // other write only disarms the restart.
  void Write(int offset, std::uint8_t value);
  // A word read at offset 0 or 2; what an empty bus reads elsewhere.
  std::uint16_t ReadWord(int offset);

  std::int64_t Now() const { return clock_(); }
  // Counts since the counter's start at `nanoseconds` of the clock, not
  // wrapped to 32 bits.
  std::int64_t CountsAt(std::int64_t nanoseconds) const;
  // The clock's nanoseconds of the last restart (or of construction).
  std::int64_t StartNanoseconds() const { return startNanoseconds_; }

 private:
  Clock clock_;
  std::int64_t startNanoseconds_;
  bool restartArmed_ = false;
  std::uint16_t latchedHigh_ = 0;
};

// The steady clock in nanoseconds.
std::int64_t SteadyNanoseconds();

}  // namespace sorvenna
