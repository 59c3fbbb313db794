#pragma once

#include <cstdint>

#include "sorvenna_run/run_time.h"

namespace sorvenna::runner {

// The program's time: CLOCK_MONOTONIC, waits in ppoll on a signalfd that
// receives SIGINT, SIGTERM, SIGHUP, SIGUSR1 and SIGUSR2, and the exact
// sleep through clock_nanosleep on an absolute deadline.
class SignalTime final : public RunTime {
 public:
  // Blocks the five signals (so they wait in the signalfd from now on, also
  // while the settings are read) and narrows the timer slack to a
  // nanosecond, so that a sleep ends when it was asked to. To be made once,
  // before any thread exists.
  SignalTime();
  ~SignalTime() override;
  SignalTime(const SignalTime&) = delete;
  SignalTime& operator=(const SignalTime&) = delete;

  // False when the signals cannot be caught; the program cannot run then.
  bool Ready() const { return fd_ >= 0; }

  std::int64_t Now() override;
  int WaitUntil(std::int64_t deadlineNs) override;
  void SleepUntil(std::int64_t deadlineNs) override;

 private:
  int fd_ = -1;
};

}  // namespace sorvenna::runner
