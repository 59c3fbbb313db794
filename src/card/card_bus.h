#pragma once

#include <cstdint>
#include <memory>

#include "card/card_selection.h"
#include "card/modbus_bus.h"
#include "card/port_bus.h"

namespace sorvenna {

// The bus a selection drives. It lives beside the Modbus bus and not in the
// card library, so that what links the card library alone (the port
// launcher) links no network code.
struct CardBus {
  std::unique_ptr<PortBus> bus;
  ModbusBus* module = nullptr;  // the bus, where it is a module
};

// The ports are those the start-up step took; a module answers at
// `moduleBase`, where the program looks for the card from the start.
CardBus MakeCardBus(const CardSelection& selection, std::uint16_t moduleBase);

}  // namespace sorvenna
