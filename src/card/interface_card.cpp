#include "card/interface_card.h"

namespace sorvenna {

namespace {
std::uint16_t PortAt(std::uint16_t base, int offset) {
  return static_cast<std::uint16_t>(base + offset);
}
}  // namespace

bool InterfaceCard::CardPresentAt(std::uint16_t address) {
  return bus_.ReadByte(PortAt(address, 1)) == kCardIdentification;
}

void InterfaceCard::WriteBase1Zero() { bus_.WriteByte(PortAt(InterfaceAddress, 1), 0); }

void InterfaceCard::WriteBase0One() { bus_.WriteByte(PortAt(InterfaceAddress, 0), 1); }

Float48 InterfaceCard::ReadSeconds() {
  const std::uint16_t low = bus_.ReadWord(PortAt(InterfaceAddress, 0));
  const std::uint16_t high = bus_.ReadWord(PortAt(InterfaceAddress, 2));
  const auto count = static_cast<std::int32_t>((std::uint32_t{high} << 16) | low);
  // The factor is the extended value nearest to 0.00001; any 32-bit count
  // times it lies well inside the Float48 range.
  return *Float48::TryEncode(static_cast<long double>(count) * 0.00001L);
}

void InterfaceCard::WriteValves(std::uint8_t mask) { bus_.WriteByte(PortAt(InterfaceAddress, 2), mask); }

}  // namespace sorvenna
