/*
 * Turns the card's operations into port accesses at offsets from a base address, asking the bus
 * before each one whether a card can be reached there.
 */
#include "card/interface_card.h"

namespace sorvenna {

namespace {
std::uint16_t PortAt(std::uint16_t base, int offset) { return static_cast<std::uint16_t>(base + offset); }
// What an empty bus answers, also where the bus cannot reach a card at all.
constexpr std::uint16_t kNoAnswerWord = 0xFFFF;
}  // namespace

bool InterfaceCard::CardPresentAt(std::uint16_t address) {
  // The order matters: where the bus cannot reach a card, no port is read.
  return bus_.ReachesCardAt(address) && bus_.ReadByte(PortAt(address, 1)) == kCardIdentification;
}

void InterfaceCard::WriteBase1Zero() { WriteCardByte(1, 0); }

void InterfaceCard::WriteBase0One() { WriteCardByte(0, 1); }

void InterfaceCard::WriteCardByte(int offset, std::uint8_t value) {
  if (bus_.ReachesCardAt(InterfaceAddress)) bus_.WriteByte(PortAt(InterfaceAddress, offset), value);
}

std::uint16_t InterfaceCard::ReadCardWord(int offset) {
  return bus_.ReachesCardAt(InterfaceAddress) ? bus_.ReadWord(PortAt(InterfaceAddress, offset)) : kNoAnswerWord;
}

std::uint32_t InterfaceCard::ReadCount() {
  const std::uint16_t low = ReadCardWord(0);
  const std::uint16_t high = ReadCardWord(2);
  // Widened before the shift, which could overflow a signed int otherwise. High 0x0001 and low
  // 0x0002 give 65538; an unreachable card gives 0xFFFFFFFF.
  return (std::uint32_t{high} << 16) | low;
}

void InterfaceCard::WriteValves(std::uint8_t mask) { WriteCardByte(2, mask); }

}  // namespace sorvenna
