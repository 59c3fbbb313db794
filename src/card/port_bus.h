#pragma once

#include <cstdint>

#include "card/error_kind.h"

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
  // Whether a card based here can be reached at all. A backend that holds
  // only some ports says no where it does not hold all four of the card's,
  // so that an address overlapping a held card's ports reaches none of them.
  virtual bool ReachesCardAt(std::uint16_t /*base*/) const { return true; }
  // Asked where no card answers: what the backend knows of why.
  virtual CardFault WhyNoCardAt(std::uint16_t /*base*/) const { return CardFault::NothingAnswers; }
};

}  // namespace sorvenna
