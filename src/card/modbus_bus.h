#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "card/latch_exchanges.h"
#include "card/local_counter.h"
#include "card/modbus_link.h"
#include "card/modbus_settings.h"
#include "card/port_bus.h"

namespace sorvenna {

// Four coils of a Modbus module standing in for the card's latch, behind
// the same three port primitives, so that the driver, the run counter and
// the run controller cannot tell it from the card:
//
//   base+1  byte read: 0x4E when the module answers a read of its four
//           coils within the response timeout, else 0xFF
//   base+2  byte write: bits 0-3 to coils K..K+3 in one Write Multiple
//           Coils frame
//   counter: a LocalCounter, restarted by the restart pair; a module has no
//           counter the program could read at every pass
//
// The module decodes the low three address bits only, as cards with partial
// decoding do: it answers at the base it is given and at every base a
// multiple of 8 ports from it, so at all eight addresses of the address
// dialog when it is given one of them.
//
// The program's thread never waits on the network for a write: a mask goes
// into a mailbox, and a thread of the bus sends the masks in their order,
// one exchange at a time. The mailbox holds kMailboxMasks; a mask written
// when it is full takes the place of the newest one waiting, which is then
// superseded and never sent. So a module that keeps up gets every mask
// (also the two a controller pass writes together), one that cannot (a slow
// serial line, a module held up) falls at most the mailbox behind, and the
// last mask written always goes out. A write that fails
// (timeout, lost connection, exception, malformed reply) is tried again
// with the latest mask every kRetryInterval, a TCP connection made anew,
// until the module takes it. An identification read waits for the next
// reply of the module (the one on its way, else a read of the coils) and
// never longer than the response timeout.
//
// When the bus goes (the program ends), the masks still in the mailbox are
// sent first, and a held mask not yet taken is tried once more, so that the
// Stop mask of an ending program reaches a module that answers; each try
// waits at most the response timeout.
//
// Each change of the module's state is said once through the reporter, on
// the bus's thread: the reason of a failure, and the module answering again.
class ModbusBus final : public PortBus, public LatchExchanges {
 public:
  static constexpr std::chrono::milliseconds kRetryInterval{100};
  static constexpr std::size_t kMailboxMasks = 2;
  // Exchanges kept for the run record to ask about.
  static constexpr std::size_t kExchangesKept = 4096;

  using Reporter = std::function<void(std::string_view line)>;
  using Clock = LocalCounter::Clock;

  struct Setup {
    ModbusSettings settings;
    std::uint16_t base = 0x220;
    Reporter report;  // empty: standard error
    Clock clock = SteadyNanoseconds;
  };

  explicit ModbusBus(Setup setup);
  ~ModbusBus() override;
  ModbusBus(const ModbusBus&) = delete;
  ModbusBus& operator=(const ModbusBus&) = delete;

  std::uint8_t ReadByte(std::uint16_t port) override;
  void WriteByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t ReadWord(std::uint16_t port) override;
  bool ReachesCardAt(std::uint16_t base) const override;
  CardFault WhyNoCardAt(std::uint16_t /*base*/) const override { return CardFault::ModuleSilent; }

  std::uint64_t LastLatchWrite() const override { return latchWrites_; }
  LatchExchange ExchangeOf(std::uint64_t latchWrite) const override;
  // Called on the bus's thread whenever the first exchange of a latch write
  // has come to an end (answered or failed; the writes it superseded end with
  // it). It must not wait for the program's thread. Empty: no call; once
  // taken away, it is not called again.
  void SetSettledHook(std::function<void()> hook);

  const ModbusSettings& Settings() const { return settings_; }

 private:
  struct Exchange {
    std::uint64_t number = 0;
    LatchExchange::Outcome outcome = LatchExchange::Outcome::Pending;
    std::int64_t sentNs = 0, replyNs = 0;
    int error = 0;
  };
  struct Wanted {
    std::uint64_t number = 0;
    std::uint8_t mask = 0;
  };

  int OffsetOf(std::uint16_t port) const;
  bool ModuleAnswers();
  void PutIntoMailbox(std::uint8_t mask);

  void Work();
  bool HasWork(std::chrono::steady_clock::time_point now) const;
  void Converse(std::unique_lock<std::mutex>& lock, ModbusLink& link);
  void SendLastMask(std::unique_lock<std::mutex>& lock, ModbusLink& link);
  void Settle(const Exchange& exchange);
  void Heard(int error);

  ModbusSettings settings_;
  std::uint16_t base_;
  Reporter report_;
  Clock clock_;  // stamps the exchanges, on the bus's thread
  LocalCounter counter_;
  std::function<void()> settledHook_;
  std::uint64_t latchWrites_ = 0;  // the program's thread alone

  mutable std::mutex mutex_;
  std::condition_variable work_;      // to the bus's thread
  std::condition_variable answered_;  // to the program's thread
  bool stopping_ = false;
  std::deque<Wanted> mailbox_;  // written, not yet taken; oldest first
  std::optional<Wanted> held_;  // taken: the mask the module is to hold
  bool heldWritten_ = true;
  std::chrono::steady_clock::time_point retryAt_;
  std::uint64_t probesAsked_ = 0, probesAnswered_ = 0;
  bool probeAnswer_ = false;
  std::array<Exchange, kExchangesKept> exchanges_{};
  std::uint64_t highestSettled_ = 0;
  std::string state_;  // the last failure said, empty while the module answers

  std::thread thread_;  // last: started once everything above exists
};

}  // namespace sorvenna
