#pragma once

#include <cstdint>
#include <utility>

#include "card/port_access.h"
#include "card/port_bus.h"
#include "card/port_grant.h"

namespace sorvenna {

// The real card, through the x86 port instructions. It touches only the
// ports its grant holds (a port instruction on any other kills the process);
// elsewhere it behaves as an empty bus: bytes read 0xFF, words 0xFFFF, and
// writes go nowhere. Off x86 it holds no port at all.
class LinuxPorts final : public PortBus {
 public:
  // With the ports AcquirePortAccess took at start-up.
  LinuxPorts() : LinuxPorts(GrantedPorts()) {}
  explicit LinuxPorts(PortGrant grant) : grant_(std::move(grant)) {}

  std::uint8_t ReadByte(std::uint16_t port) override;
  void WriteByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t ReadWord(std::uint16_t port) override;
  // The grant holds the card's four ports at each dialog address and none
  // beside them, so only those eight bases hold all four.
  bool ReachesCardAt(std::uint16_t base) const override { return grant_.Covers(base, kCardPortCount); }
  // Without the capability the grant is empty; with it, it still holds no
  // address beyond the eight.
  CardFault WhyNoCardAt(std::uint16_t base) const override {
    return ReachesCardAt(base) ? CardFault::NothingAnswers : CardFault::NoPortPermission;
  }

 private:
  PortGrant grant_;
};

}  // namespace sorvenna
