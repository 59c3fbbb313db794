/*
 * Deadlines are absolute nanosecond counts on the clock Now() reads, and a blocked signal surfaces
 * as WaitUntil's return value instead of interrupting the program.
 */
#include "sorvenna_run/signal_time.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

namespace sorvenna::runner {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec SpecOf(std::int64_t ns) {
  // 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
  return {static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

sigset_t RunSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&set, signal);
  return set;
}

}  // namespace

SignalTime::SignalTime() {
  const sigset_t set = RunSignals();
  // Unblocked signals would still take their default action despite the signalfd; on failure fd_
  // stays -1 and Ready() is false.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return;
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

SignalTime::~SignalTime() {
  if (fd_ >= 0) close(fd_);
}

std::int64_t SignalTime::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

int SignalTime::WaitUntil(std::int64_t deadlineNs) {
  for (;;) {
    signalfd_siginfo info{};
    // Reading first lets a pending signal win over a deadline already past; the descriptor is
    // non-blocking, so an empty read falls through.
    if (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
    const std::int64_t left = deadlineNs - Now();
    if (left <= 0) return 0;
    pollfd wait{fd_, POLLIN, 0};
    const timespec timeout = SpecOf(left);
    // Readiness or an error loops back, and the time left is computed afresh.
    if (ppoll(&wait, 1, &timeout, nullptr) == 0) return 0;
  }
}

void SignalTime::SleepUntil(std::int64_t deadlineNs) {
  const timespec until = SpecOf(deadlineNs);
  // The deadline is absolute, so restarting after EINTR adds no delay.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace sorvenna::runner
