#pragma once

#include <cstdint>

namespace sorvenna {

// The three primitives through which the program reaches the card's ports.
// The simulated card, the real ports and the test card all stand behind it,
// and nothing above the driver can tell them apart.
class PortBus {
 public:
  virtual ~PortBus() = default;
  virtual std::uint8_t ReadByte(std::uint16_t port) = 0;
  virtual void WriteByte(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint16_t ReadWord(std::uint16_t port) = 0;
};

}  // namespace sorvenna
