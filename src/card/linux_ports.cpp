#include "card/linux_ports.h"

#include "card/port_instructions.h"

namespace sorvenna {

namespace {
constexpr std::uint8_t kEmptyByte = 0xFF;
constexpr std::uint16_t kEmptyWord = 0xFFFF;
}  // namespace

std::uint8_t LinuxPorts::ReadByte(std::uint16_t port) {
#if SORVENNA_PORT_INSTRUCTIONS
  if (grant_.Covers(port, 1)) return inb(port);
#else
  static_cast<void>(port);
#endif
  return kEmptyByte;
}

void LinuxPorts::WriteByte(std::uint16_t port, std::uint8_t value) {
#if SORVENNA_PORT_INSTRUCTIONS
  if (grant_.Covers(port, 1)) outb(value, port);
#else
  static_cast<void>(port);
  static_cast<void>(value);
#endif
}

std::uint16_t LinuxPorts::ReadWord(std::uint16_t port) {
#if SORVENNA_PORT_INSTRUCTIONS
  if (grant_.Covers(port, 2)) return inw(port);
#else
  static_cast<void>(port);
#endif
  return kEmptyWord;
}

}  // namespace sorvenna
