#pragma once

// A rig for the runner without real time: one scripted clock that the run
// loop waits and sleeps on and that the test card's counter follows, a
// counter reading taking a few microseconds of it, and signals that arrive
// at an instant of the test's choosing.

#include <cstdint>
#include <optional>
#include <vector>

#include "card/port_bus.h"
#include "card/test_card.h"
#include "sorvenna_run/run_time.h"

namespace sorvenna::runner {

class ScriptedTime final : public RunTime {
 public:
  std::int64_t Now() override { return ns; }
  int WaitUntil(std::int64_t deadlineNs) override;
  void SleepUntil(std::int64_t deadlineNs) override;

  // The signal comes once the clock reaches the instant.
  void SendAt(std::int64_t atNs, int signal) { pending = Pending{atNs, signal}; }

  std::int64_t ns = 1'000'000'000;
  long waits = 0;
  long sleeps = 0;

 private:
  struct Pending {
    std::int64_t atNs;
    int signal;
  };
  std::optional<Pending> pending;
};

// The test card whose counter runs on the scripted clock from the card's
// restart on; every counter reading moves the clock on by readingNs.
class ClockedCard final : public PortBus {
 public:
  struct Latched {
    std::uint8_t mask;
    std::int64_t count;  // the counter's count when it was written
    friend bool operator==(const Latched&, const Latched&) = default;
  };

  // The counter counts from the card's making until its first restart.
  ClockedCard(ScriptedTime& time, std::uint16_t base = 0x220) : time_(time), restartNs_(time.ns), card(base) {}

  std::uint8_t ReadByte(std::uint16_t port) override { return card.ReadByte(port); }
  void WriteByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t ReadWord(std::uint16_t port) override;

  std::int64_t Count() const {
    return static_cast<std::int64_t>(static_cast<double>(time_.ns - restartNs_) * pace) / 10'000;
  }

  std::int64_t readingNs = 2'000;
  // The counter's pace against the clock: a card's crystal is not the PC's.
  double pace = 1.0;
  // From this instant on the card no longer answers.
  std::optional<std::int64_t> silentFromNs;
  long readings = 0;
  std::vector<Latched> latched;

 private:
  ScriptedTime& time_;
  std::int64_t restartNs_;
  bool armed_ = false;

 public:
  TestCard card;
};

}  // namespace sorvenna::runner
