#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "card/interface_card.h"
#include "card/modbus_settings.h"
#include "card/port_bus.h"

namespace sorvenna {

// Which card a program drives, as its command line chose it. The window and
// sorvenna-run read --card and --simulated-address through the same parser,
// so a backend added here reaches both.
struct CardSelection {
  enum class Backend { Simulated, Ports, ModbusTcp, ModbusRtu } backend = Backend::Simulated;
  std::uint16_t simulatedAddress = kDefaultInterfaceAddress;
  ModbusSettings module{};  // ModbusTcp, ModbusRtu
};

inline bool IsModbusModule(const CardSelection& selection) {
  return selection.backend == CardSelection::Backend::ModbusTcp ||
         selection.backend == CardSelection::Backend::ModbusRtu;
}

// The selection, or a problem in the words of a usage message ("unknown card
// 'x' (use simulated, ports, ...)", "--card: unit must be ..."). Absent
// values keep the defaults; a response timeout goes with a module only.
struct CardSelectionResult {
  std::optional<CardSelection> selection;
  std::string problem;
};
CardSelectionResult ParseCardSelection(std::optional<std::string_view> card,
                                       std::optional<std::string_view> simulatedAddress,
                                       std::optional<std::string_view> responseTimeout = std::nullopt);

// Whether the program must take the card's I/O ports before dropping its
// privileges.
inline bool NeedsPorts(const CardSelection& selection) { return selection.backend == CardSelection::Backend::Ports; }

// The card's name in a run record's header: "simulated", "ports",
// "modbus-tcp" or "modbus-rtu".
std::string RecordCardName(const CardSelection& selection);
// What the card drives, in the words of the record's "card settings" line;
// for a module every setting, defaults filled in.
std::string RecordCardSettings(const CardSelection& selection);

// What names one card to the programs that might drive it, the key of its
// CardLock: the LPQ-716 by the base port it is driven at, for every user of
// the computer; a simulated card, which lives in one process, by its own
// address and for its user only; a module, which every user of the
// computer can reach, by what it is whatever it is called: the serial line's
// device, whatever the unit, or the address the connect tries first, the
// port and the unit. A module's host is resolved here, once.
struct CardLockName {
  std::string key;
  bool systemWide = false;
};
CardLockName CardLockNameOf(const CardSelection& selection, std::uint16_t interfaceAddress);

}  // namespace sorvenna
