#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace sorvenna {

// Where a Modbus module stands and how it is spoken to, as an operator
// writes it after --card=:
//   modbus-tcp:HOST[:PORT][,unit=N][,coil=K]
//   modbus-rtu:DEVICE[,baud=B][,parity=N|E|O][,stop=1|2][,unit=N][,coil=K]
// Valve v (1..4) is coil K+v-1; the four coils are written together.
struct ModbusSettings {
  enum class Transport : std::uint8_t { Tcp, Rtu };

  Transport transport = Transport::Tcp;
  std::string host;    // TCP: a name or an address; IPv6 in brackets on the line
  int port = 502;      // TCP
  std::string device;  // RTU: the serial line, /dev/ttyUSB0
  int baud = 9600;     // RTU, always 8 data bits
  char parity = 'N';   // RTU: N, E or O
  int stopBits = 1;    // RTU: 1 or 2
  int unit = 1;
  int firstCoil = 0;
  int responseTimeoutMs = 50;  // how long a request waits for its reply
};

inline constexpr int kDefaultResponseTimeoutMs = 50;
inline constexpr int kLongestResponseTimeoutMs = 1000;

// The settings, or a sentence naming what is wrong ("unit must be ...").
using ModbusSettingsResult = std::variant<ModbusSettings, std::string>;

// Whether a --card value names a module at all (it begins with
// "modbus-tcp:" or "modbus-rtu:").
bool NamesModbusModule(std::string_view card);
// The --card value of a module; the response timeout is set apart.
ModbusSettingsResult ParseModbusCard(std::string_view card);
// A response timeout in whole milliseconds, 1 to kLongestResponseTimeoutMs.
bool ParseResponseTimeout(std::string_view text, int& milliseconds);

// The short name the window's title and the About box give the module:
// "Modbus 192.0.2.7 unit 1", "Modbus /dev/ttyUSB0 unit 3".
std::string ModuleTitle(const ModbusSettings& settings);
// Every setting, as a run record keeps it: the --card value with all its
// defaults filled in, and the response timeout
// ("modbus-tcp:192.0.2.7:502,unit=1,coil=0 response timeout 50 ms").
std::string ModuleDescription(const ModbusSettings& settings);

}  // namespace sorvenna
