#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "card/modbus_settings.h"

namespace sorvenna {

// One libmodbus connection to a module, used from one thread at a time.
// Every call blocks for at most the response timeout (a connection being
// made waits as long). After a failure the connection is given up (TCP) or
// the line flushed (RTU), so that a reply arriving late is never taken for
// the next request's.
class ModbusLink {
 public:
  explicit ModbusLink(const ModbusSettings& settings);
  ~ModbusLink();
  ModbusLink(const ModbusLink&) = delete;
  ModbusLink& operator=(const ModbusLink&) = delete;

  // 0, or the error number of the failure (errno or libmodbus's).
  int Connect();
  // The four coils read (function 1); the identification of a module.
  int ReadCoils();
  // The four coils set from bits 0-3 of the mask in one Write Multiple
  // Coils frame (function 15).
  int WriteCoils(std::uint8_t mask);

 private:
  struct Context;  // libmodbus's, kept out of this header
  int Outcome(int result);

  ModbusSettings settings_;
  std::unique_ptr<Context> context_;
  bool connected_ = false;
};

// Why an exchange failed, in words for an operator: "no reply within 50 ms",
// "connection refused", "exception 2 (Illegal data address)", "malformed
// reply (Invalid CRC)".
std::string LinkFailureText(int error, int responseTimeoutMs);

}  // namespace sorvenna
