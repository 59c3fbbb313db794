#pragma once

#include <cstdint>
#include <string>

#include "card/port_bus.h"

namespace sorvenna {

inline constexpr std::uint16_t kDefaultInterfaceAddress = 0x220;
inline constexpr std::uint8_t kCardIdentification = 0x4E;

// The driver of the LPQ-716. It holds the program's one card address; every
// port operation reads it afresh, so a new address applies at the very next
// access, also in the middle of a run.
class InterfaceCard {
 public:
  explicit InterfaceCard(PortBus& bus) : bus_(bus) {}

  std::uint16_t InterfaceAddress = kDefaultInterfaceAddress;

  bool CardPresentAt(std::uint16_t address);
  bool CardPresent() { return CardPresentAt(InterfaceAddress); }
  // Where CardPresent is false: the line the error box gives the cause on.
  CardFaultLine WhyNoAnswer() const { return {bus_.WhyNoCardAt(InterfaceAddress), InterfaceAddress}; }
  void WriteBase1Zero();
  void WriteBase0One();
  // The counter's 32 bits of 10 us counts, the low word read first. A run
  // reads it through RunCounter, which carries it on past 32 bits.
  std::uint32_t ReadCount();
  void WriteValves(std::uint8_t mask);

 private:
  // The card's ports at InterfaceAddress + offset, where the bus can reach a
  // card there; elsewhere writes go nowhere and reads answer as an empty bus.
  void WriteCardByte(int offset, std::uint8_t value);
  std::uint16_t ReadCardWord(int offset);

  PortBus& bus_;
};

}  // namespace sorvenna
