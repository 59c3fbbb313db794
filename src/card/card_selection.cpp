#include "card/card_selection.h"

#include <cstdio>

#include <variant>

#include "card/module_identity.h"
#include "card/port_number.h"

namespace sorvenna {

namespace {

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(value));
  return text;
}

// A lock key holds letters, digits, '-', '.' and '_': the rest of a host or
// a device path becomes '_'.
std::string KeyPart(std::string_view text) {
  std::string part(text);
  for (char& c : part) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!plain) c = '_';
  }
  return part;
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Every unit on a serial line shares it: one master at a time, or two
// programs interleave their frames and read each other's replies. A line
// that cannot be looked at is keyed by its path as written: the connect
// fails on it as it would have, and says why.
std::string SerialLineKey(const std::string& device) {
  return "modbus-rtu-" + KeyPart(SerialLineIdentity(device).value_or(device));
}

// Over TCP each unit is a conversation of its own, at the address the
// connect tries first. A host that does not resolve is reached by no connect
// either: it is keyed by its name as written, in lower case, as host names
// are matched.
std::string TcpModuleKey(const ModbusSettings& module) {
  const std::string host = FirstConnectAddress(module.host, module.port).value_or(LowerCase(module.host));
  return "modbus-tcp-" + KeyPart(host) + "-" + std::to_string(module.port) + "-unit" + std::to_string(module.unit);
}

// A --card value naming a module into the selection: empty, or the problem.
std::string TakeModule(std::string_view card, CardSelection& selection) {
  const ModbusSettingsResult module = ParseModbusCard(card);
  if (const auto* problem = std::get_if<std::string>(&module)) return "--card: " + *problem;
  selection.module = std::get<ModbusSettings>(module);
  selection.backend = selection.module.transport == ModbusSettings::Transport::Tcp ? CardSelection::Backend::ModbusTcp
                                                                                   : CardSelection::Backend::ModbusRtu;
  return {};
}

}  // namespace

CardSelectionResult ParseCardSelection(std::optional<std::string_view> card,
                                       std::optional<std::string_view> simulatedAddress,
                                       std::optional<std::string_view> responseTimeout) {
  CardSelection selection;
  if (card) {
    if (*card == "ports") {
      selection.backend = CardSelection::Backend::Ports;
    } else if (NamesModbusModule(*card)) {
      if (std::string problem = TakeModule(*card, selection); !problem.empty()) return {std::nullopt, problem};
    } else if (*card != "simulated") {
      return {std::nullopt,
              "unknown card '" + std::string(*card) + "' (use simulated, ports, modbus-tcp:HOST or modbus-rtu:DEVICE)"};
    }
  }
  if (responseTimeout) {
    if (!ParseResponseTimeout(*responseTimeout, selection.module.responseTimeoutMs)) {
      return {std::nullopt,
              "--response-timeout: the response timeout must be a whole number of milliseconds from 1 to " +
                  std::to_string(kLongestResponseTimeoutMs) + ", not '" + std::string(*responseTimeout) + "'"};
    }
    if (!IsModbusModule(selection)) {
      return {std::nullopt,
              "--response-timeout applies to a Modbus module (--card=modbus-tcp:... or --card=modbus-rtu:...)"};
    }
  }
  if (simulatedAddress) {
    const auto address = ParsePortNumber(*simulatedAddress);
    if (!address) return {std::nullopt, "the simulated address must be a port number from 0 to 0xFFFF"};
    if (selection.backend == CardSelection::Backend::Ports) {
      return {std::nullopt, "--simulated-address applies to the simulated card, not to --card=ports"};
    }
    if (IsModbusModule(selection)) {
      return {std::nullopt, "--simulated-address applies to the simulated card, not to a Modbus module"};
    }
    selection.simulatedAddress = *address;
  }
  return {selection, {}};
}

std::string RecordCardName(const CardSelection& selection) {
  switch (selection.backend) {
    case CardSelection::Backend::Simulated: return "simulated";
    case CardSelection::Backend::Ports: return "ports";
    case CardSelection::Backend::ModbusTcp: return "modbus-tcp";
    case CardSelection::Backend::ModbusRtu: return "modbus-rtu";
  }
  return {};
}

std::string RecordCardSettings(const CardSelection& selection) {
  if (selection.backend == CardSelection::Backend::Ports) return "the PC's I/O ports, taken by sorvenna-card";
  if (IsModbusModule(selection)) return ModuleDescription(selection.module);
  char text[48] = {};
  std::snprintf(text, sizeof text, "in the program, answering at 0x%x",
                static_cast<unsigned>(selection.simulatedAddress));
  return text;
}

CardLockName CardLockNameOf(const CardSelection& selection, std::uint16_t interfaceAddress) {
  switch (selection.backend) {
    case CardSelection::Backend::Ports: return {"lpq716-" + Hex(interfaceAddress), true};
    case CardSelection::Backend::ModbusTcp: return {TcpModuleKey(selection.module), true};
    case CardSelection::Backend::ModbusRtu: return {SerialLineKey(selection.module.device), true};
    case CardSelection::Backend::Simulated: break;
  }
  return {"simulated-" + Hex(selection.simulatedAddress), false};
}

}  // namespace sorvenna
