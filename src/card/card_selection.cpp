#include "card/card_selection.h"

#include <cstdio>

#include "card/linux_ports.h"
#include "card/port_number.h"
#include "card/simulated_card.h"

namespace sorvenna {

namespace {

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

CardSelectionResult ParseCardSelection(std::optional<std::string_view> card,
                                       std::optional<std::string_view> simulatedAddress) {
  CardSelection selection;
  if (card) {
    if (*card == "ports") {
      selection.backend = CardSelection::Backend::Ports;
    } else if (*card != "simulated") {
      return {std::nullopt, "unknown card '" + std::string(*card) + "' (use simulated or ports)"};
    }
  }
  if (simulatedAddress) {
    const auto address = ParsePortNumber(*simulatedAddress);
    if (!address) return {std::nullopt, "the simulated address must be a port number from 0 to 0xFFFF"};
    if (selection.backend == CardSelection::Backend::Ports) {
      return {std::nullopt, "--simulated-address applies to the simulated card, not to --card=ports"};
    }
    selection.simulatedAddress = *address;
  }
  return {selection, {}};
}

std::string RecordCardName(const CardSelection& selection) {
  return selection.backend == CardSelection::Backend::Ports ? "ports" : "simulated";
}

std::string RecordCardSettings(const CardSelection& selection) {
  if (selection.backend == CardSelection::Backend::Ports) return "the PC's I/O ports, taken by sorvenna-card";
  char text[48] = {};
  std::snprintf(text, sizeof text, "in the program, answering at 0x%x",
                static_cast<unsigned>(selection.simulatedAddress));
  return text;
}

std::unique_ptr<PortBus> MakeCardBus(const CardSelection& selection) {
  if (selection.backend == CardSelection::Backend::Ports) return std::make_unique<LinuxPorts>();
  return std::make_unique<SimulatedCard>(selection.simulatedAddress);
}

CardLockName CardLockNameOf(const CardSelection& selection, std::uint16_t interfaceAddress) {
  if (selection.backend == CardSelection::Backend::Ports) return {"lpq716-" + Hex(interfaceAddress), true};
  return {"simulated-" + Hex(selection.simulatedAddress), false};
}

}  // namespace sorvenna
