#include "card/linux_ports.h"

#include <limits>

#include "card/port_instructions.h"

namespace sorvenna {

namespace {

// The port's byte or word where the grant covers it; elsewhere, and off x86,
// what an empty bus reads: all ones.
template <class Value>
Value ReadGranted(const PortGrant& grant, std::uint16_t port) {
#if SORVENNA_PORT_INSTRUCTIONS
  if (grant.Covers(port, sizeof(Value))) {
    if constexpr (sizeof(Value) == 1) {
      return inb(port);
    } else {
      return inw(port);
    }
  }
#else
  static_cast<void>(grant);
  static_cast<void>(port);
#endif
  return std::numeric_limits<Value>::max();
}

}  // namespace

std::uint8_t LinuxPorts::ReadByte(std::uint16_t port) { return ReadGranted<std::uint8_t>(grant_, port); }

void LinuxPorts::WriteByte(std::uint16_t port, std::uint8_t value) {
#if SORVENNA_PORT_INSTRUCTIONS
  if (grant_.Covers(port, 1)) outb(value, port);
#else
  static_cast<void>(port);
  static_cast<void>(value);
#endif
}

std::uint16_t LinuxPorts::ReadWord(std::uint16_t port) { return ReadGranted<std::uint16_t>(grant_, port); }

}  // namespace sorvenna
