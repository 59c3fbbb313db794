#include "card/modbus_link.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <string>

namespace sorvenna {

namespace {

constexpr int kCoilCount = 4;
constexpr int kMicrosecondsPerMs = 1000;

modbus_t* NewContext(const ModbusSettings& settings) {
  if (settings.transport == ModbusSettings::Transport::Rtu) {
    return modbus_new_rtu(settings.device.c_str(), settings.baud, settings.parity, 8, settings.stopBits);
  }
  const std::string service = std::to_string(settings.port);
  return modbus_new_tcp_pi(settings.host.c_str(), service.c_str());
}

void SetTimeouts(modbus_t* context, int milliseconds) {
  const auto seconds = static_cast<std::uint32_t>(milliseconds / kMicrosecondsPerMs);
  const auto microseconds = static_cast<std::uint32_t>((milliseconds % kMicrosecondsPerMs) * kMicrosecondsPerMs);
  modbus_set_response_timeout(context, seconds, microseconds);
  // A reply that stops half-way fails as soon as one that never starts.
  modbus_set_byte_timeout(context, seconds, microseconds);
}

bool IsException(int error) { return error > MODBUS_ENOBASE && error <= EMBXGTAR; }

bool IsMalformedReply(int error) { return error >= EMBBADCRC && error <= EMBBADSLAVE; }

}  // namespace

struct ModbusLink::Context {
  explicit Context(modbus_t* made) : modbus(made) {}
  ~Context() { modbus_free(modbus); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  modbus_t* modbus;
};

ModbusLink::ModbusLink(const ModbusSettings& settings) : settings_(settings) {
  modbus_t* made = NewContext(settings);
  if (made == nullptr) return;
  context_ = std::make_unique<Context>(made);
  modbus_set_slave(made, settings.unit);
  SetTimeouts(made, settings.responseTimeoutMs);
}

ModbusLink::~ModbusLink() {
  if (context_ && connected_) modbus_close(context_->modbus);
}

int ModbusLink::Connect() {
  if (!context_) return EINVAL;
  if (connected_) return 0;
  if (modbus_connect(context_->modbus) != 0) {
    const int error = errno;
    // A failed connect leaves the socket or line open inside the context.
    modbus_close(context_->modbus);
    return error;
  }
  connected_ = true;
  return 0;
}

int ModbusLink::Outcome(int result) {
  if (result == kCoilCount) return 0;
  const int error = result < 0 ? errno : EMBBADDATA;
  // An exception is an answer: the conversation is in step. Anything else
  // may leave a late reply on the way.
  if (IsException(error)) return error;
  if (settings_.transport == ModbusSettings::Transport::Tcp) {
    modbus_close(context_->modbus);
    connected_ = false;
  } else {
    modbus_flush(context_->modbus);
  }
  return error;
}

int ModbusLink::ReadCoils() {
  if (const int error = Connect(); error != 0) return error;
  std::uint8_t coils[kCoilCount] = {};
  return Outcome(modbus_read_bits(context_->modbus, settings_.firstCoil, kCoilCount, coils));
}

int ModbusLink::WriteCoils(std::uint8_t mask) {
  if (const int error = Connect(); error != 0) return error;
  std::uint8_t coils[kCoilCount] = {};
  for (int valve = 0; valve < kCoilCount; ++valve) coils[valve] = static_cast<std::uint8_t>((mask >> valve) & 1);
  return Outcome(modbus_write_bits(context_->modbus, settings_.firstCoil, kCoilCount, coils));
}

std::string LinkFailureText(int error, int responseTimeoutMs) {
  if (error == ETIMEDOUT) return "no reply within " + std::to_string(responseTimeoutMs) + " ms";
  if (error == ECONNREFUSED) return "connection refused";
  if (error == ECONNRESET || error == EPIPE || error == EBADF) return "the connection was lost";
  if (IsException(error)) {
    return "exception " + std::to_string(error - MODBUS_ENOBASE) + " (" + modbus_strerror(error) + ")";
  }
  if (IsMalformedReply(error)) return std::string("malformed reply (") + modbus_strerror(error) + ")";
  return modbus_strerror(error);
}

}  // namespace sorvenna
