#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorvenna {

// What became of one mask written to the latch of a backend that sends it
// on to a device which answers (a Modbus module): when the frame went out,
// when the reply came, or why none did.
struct LatchExchange {
  enum class Outcome : std::uint8_t {
    Pending,     // not sent yet, or its reply not yet in
    Answered,    // the device took the mask
    Failed,      // no good reply; `reason` says why
    Superseded,  // a newer mask was written before this one could be sent
    Forgotten,   // too long ago to be known any more
  };
  Outcome outcome = Outcome::Pending;
  std::optional<long double> sentSeconds;   // since the counter's last restart
  std::optional<long double> replySeconds;  // likewise; Answered only
  std::string reason;                       // Failed only: "no reply within 50 ms"
};

// The exchanges of a backend's latch writes, numbered from 1 in the order
// the program wrote them; read on the program's thread between polling
// spells.
class LatchExchanges {
 public:
  virtual ~LatchExchanges() = default;
  // The number of the latch write made last; 0 before the first. Cheap: a
  // polling spell may ask.
  virtual std::uint64_t LastLatchWrite() const = 0;
  virtual LatchExchange ExchangeOf(std::uint64_t latchWrite) const = 0;
};

}  // namespace sorvenna
