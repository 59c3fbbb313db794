#pragma once

#include <string>

namespace sorvenna::runner {

// Precision work under load: the loop runs at a real-time priority
// (SCHED_FIFO, as high as RLIMIT_RTPRIO allows, at most kRealTimePriority),
// so that neither the wake-up before a polling stretch nor the stretch
// itself waits behind other programs, and with the memory it has locked, so
// that no page fault comes between a due count and its write. The whole
// loop takes the priority, not the stretch alone: the wake-up is what other
// programs would delay.
inline constexpr int kRealTimePriority = 40;

// Empty when both were granted, else one line for standard error saying
// what was refused; the run goes on without it.
std::string EnterRealTime();
// Back to the normal scheduler, for a process that goes on after the run.
void LeaveRealTime();

}  // namespace sorvenna::runner
