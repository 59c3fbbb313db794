/*
 * Builds the bus for the selected backend: real ports, a Modbus module over TCP or RTU, or else
 * the simulated card.
 */
#include "card/card_bus.h"

#include "card/linux_ports.h"
#include "card/simulated_card.h"

namespace sorvenna {

CardBus MakeCardBus(const CardSelection& selection, std::uint16_t moduleBase) {
  switch (selection.backend) {
    case CardSelection::Backend::Ports: return {std::make_unique<LinuxPorts>()};
    case CardSelection::Backend::ModbusTcp:
    case CardSelection::Backend::ModbusRtu: {
      auto module =
          std::make_unique<ModbusBus>(ModbusBus::Setup{.settings = selection.module, .base = moduleBase, .report = {}});
      // Taken before the move empties `module`; it stays valid only while the returned bus lives.
      ModbusBus* const view = module.get();
      return {std::move(module), view};
    }
    case CardSelection::Backend::Simulated: break;
  }
  return {std::make_unique<SimulatedCard>(selection.simulatedAddress)};
}

}  // namespace sorvenna
