#include "card/modbus_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace sorvenna {

namespace {

constexpr std::string_view kTcpPrefix = "modbus-tcp:";
constexpr std::string_view kRtuPrefix = "modbus-rtu:";
// The highest first coil that leaves room for all four.
constexpr int kLastFirstCoil = 0xFFFF - 3;
// The rates a Linux serial line is set to by name.
constexpr std::array<int, 13> kBaudRates{1200,   2400,   4800,   9600,   19200,  38400,  57600,
                                         115200, 230400, 460800, 500000, 921600, 1000000};

std::optional<int> WholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  const bool digitsOnly = !text.empty() && text.front() != '-' && text.front() != '+';
  if (!digitsOnly || error != std::errc{} || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string RangeProblem(std::string_view name, int lowest, int highest, std::string_view text) {
  return std::string(name) + " must be a whole number from " + std::to_string(lowest) + " to " +
         std::to_string(highest) + ", not " + Quoted(text);
}

// One "name=value" after the module's place; an empty string when taken.
std::string TakeSetting(std::string_view name, std::string_view value, ModbusSettings& settings) {
  const bool rtu = settings.transport == ModbusSettings::Transport::Rtu;
  // A serial line's unit 0 is the broadcast, which no module answers; over
  // TCP 0 and 255 are what gateways and many modules take.
  const int highestUnit = rtu ? 247 : 255;
  const int lowestUnit = rtu ? 1 : 0;
  if (name == "unit") {
    const auto unit = WholeNumber(value, lowestUnit, highestUnit);
    if (!unit) return RangeProblem(name, lowestUnit, highestUnit, value);
    settings.unit = *unit;
  } else if (name == "coil") {
    const auto coil = WholeNumber(value, 0, kLastFirstCoil);
    if (!coil) return RangeProblem(name, 0, kLastFirstCoil, value);
    settings.firstCoil = *coil;
  } else if (rtu && name == "baud") {
    const auto baud = WholeNumber(value, 1, kBaudRates.back());
    if (!baud || std::find(kBaudRates.begin(), kBaudRates.end(), *baud) == kBaudRates.end()) {
      return "baud must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, "
             "921600, 1000000, not " +
             Quoted(value);
    }
    settings.baud = *baud;
  } else if (rtu && name == "parity") {
    if (value != "N" && value != "E" && value != "O") return "parity must be N, E or O, not " + Quoted(value);
    settings.parity = value.front();
  } else if (rtu && name == "stop") {
    if (value != "1" && value != "2") return "stop must be 1 or 2, not " + Quoted(value);
    settings.stopBits = value.front() - '0';
  } else {
    return "unknown setting " + Quoted(name) +
           (rtu ? " (modbus-rtu takes baud, parity, stop, unit and coil)" : " (modbus-tcp takes unit and coil)");
  }
  return {};
}

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT.
std::string TakeTcpPlace(std::string_view place, ModbusSettings& settings) {
  std::optional<std::string_view> port;
  if (place.starts_with('[')) {
    const std::size_t close = place.find(']');
    if (close == std::string_view::npos) return "the address " + Quoted(place) + " lacks its closing ']'";
    settings.host = std::string(place.substr(1, close - 1));
    const std::string_view rest = place.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return "a port follows the address after ':', not " + Quoted(rest);
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const std::size_t colon = place.find(':');
    if (colon != std::string_view::npos && place.find(':', colon + 1) != std::string_view::npos) {
      return "an IPv6 address goes in brackets, as [" + std::string(place) + "]:502";
    }
    settings.host = std::string(place.substr(0, colon));
    if (colon != std::string_view::npos) port = place.substr(colon + 1);
  }
  if (settings.host.empty()) return "modbus-tcp: needs the module's host name or address";
  if (port) {
    const auto number = WholeNumber(*port, 1, 0xFFFF);
    if (!number) return RangeProblem("the port", 1, 0xFFFF, *port);
    settings.port = *number;
  }
  return {};
}

}  // namespace

bool NamesModbusModule(std::string_view card) { return card.starts_with(kTcpPrefix) || card.starts_with(kRtuPrefix); }

ModbusSettingsResult ParseModbusCard(std::string_view card) {
  ModbusSettings settings;
  const bool rtu = card.starts_with(kRtuPrefix);
  if (!rtu && !card.starts_with(kTcpPrefix)) return "not a Modbus module: " + Quoted(card);
  settings.transport = rtu ? ModbusSettings::Transport::Rtu : ModbusSettings::Transport::Tcp;
  const std::string_view rest = card.substr(kTcpPrefix.size());
  const std::size_t comma = rest.find(',');
  const std::string_view place = rest.substr(0, comma);
  if (rtu) {
    if (place.empty()) return std::string("modbus-rtu: needs the serial line, as /dev/ttyUSB0");
    settings.device = std::string(place);
  } else if (std::string problem = TakeTcpPlace(place, settings); !problem.empty()) {
    return problem;
  }
  if (comma == std::string_view::npos) return settings;
  for (std::string_view items = rest.substr(comma + 1);;) {
    const std::size_t next = items.find(',');
    const std::string_view item = items.substr(0, next);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return "a setting is written name=value, not " + Quoted(item);
    if (std::string problem = TakeSetting(item.substr(0, equals), item.substr(equals + 1), settings);
        !problem.empty()) {
      return problem;
    }
    if (next == std::string_view::npos) break;
    items = items.substr(next + 1);
  }
  return settings;
}

bool ParseResponseTimeout(std::string_view text, int& milliseconds) {
  const auto value = WholeNumber(text, 1, kLongestResponseTimeoutMs);
  if (value) milliseconds = *value;
  return value.has_value();
}

std::string ModuleTitle(const ModbusSettings& settings) {
  const bool rtu = settings.transport == ModbusSettings::Transport::Rtu;
  return "Modbus " + (rtu ? settings.device : settings.host) + " unit " + std::to_string(settings.unit);
}

std::string ModuleDescription(const ModbusSettings& settings) {
  std::string text;
  if (settings.transport == ModbusSettings::Transport::Rtu) {
    text = std::string(kRtuPrefix) + settings.device + ",baud=" + std::to_string(settings.baud) +
           ",parity=" + settings.parity + ",stop=" + std::to_string(settings.stopBits);
  } else {
    const bool v6 = settings.host.find(':') != std::string::npos;
    text = std::string(kTcpPrefix) + (v6 ? "[" + settings.host + "]" : settings.host) + ":" +
           std::to_string(settings.port);
  }
  text += ",unit=" + std::to_string(settings.unit) + ",coil=" + std::to_string(settings.firstCoil);
  return text + " response timeout " + std::to_string(settings.responseTimeoutMs) + " ms";
}

}  // namespace sorvenna
