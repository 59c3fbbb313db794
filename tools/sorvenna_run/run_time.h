#pragma once

#include <cstdint>

namespace sorvenna::runner {

// Time as the run loop sees it: the monotonic clock, waits that a signal
// ends, and the exact sleep before a polling stretch. The program's own
// (signal_time.h) waits on the system; a test's moves a scripted clock.
class RunTime {
 public:
  virtual ~RunTime() = default;
  // Nanoseconds of the monotonic clock.
  virtual std::int64_t Now() = 0;
  // Waits until the deadline or until one of the ending signals comes:
  // the signal's number, or 0 at the deadline. A signal already waiting is
  // returned at once.
  virtual int WaitUntil(std::int64_t deadlineNs) = 0;
  // Sleeps to the deadline as exactly as the system allows; signals wait
  // for the next WaitUntil.
  virtual void SleepUntil(std::int64_t deadlineNs) = 0;
};

}  // namespace sorvenna::runner
