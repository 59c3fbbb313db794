#include "sorvenna_run/realtime.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sorvenna::runner {

namespace {

// The highest priority this process may take without privilege: the soft
// RLIMIT_RTPRIO, which a group's limits (limits.conf) or a unit's
// LimitRTPRIO grant. A process with CAP_SYS_NICE may take any; it has none
// here after the privileges were given up.
int AllowedPriority() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return kRealTimePriority;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kRealTimePriority));
}

}  // namespace

std::string EnterRealTime() {
  std::string refused;
  bool normalPriority = false;
  const int priority = AllowedPriority();
  sched_param param{};
  param.sched_priority = std::max(priority, 1);
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) {
    refused = "no real-time priority (" + std::string(std::strerror(errno)) +
              (priority == 0 ? ", RLIMIT_RTPRIO is 0" : "") + ")";
    normalPriority = true;
  }
  // Only what is mapped now: the run's buffers are made before it starts,
  // and locking future mappings too would turn a later allocation beyond
  // RLIMIT_MEMLOCK into a failure.
  if (mlockall(MCL_CURRENT) != 0) {
    if (!refused.empty()) refused += " and ";
    refused += "memory not locked (" + std::string(std::strerror(errno)) + ")";
  }
  if (refused.empty()) return {};
  return "sorvenna-run: " + refused + "; precision work goes on " +
         (normalPriority ? "at normal priority" : "with its memory unlocked") + " and may be late under load";
}

void LeaveRealTime() {
  sched_param param{};
  sched_setscheduler(0, SCHED_OTHER, &param);
  munlockall();
}

}  // namespace sorvenna::runner
