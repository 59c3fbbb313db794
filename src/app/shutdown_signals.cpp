/*
 * Routes the ending signals through one process-wide pipe, built at first use; Install catches
 * them a single time and repeats that first answer afterwards.
 */
#include "app/shutdown_signals.h"

#include <csignal>

namespace sorvenna {

namespace {

SignalPipe& Pipe() {
  static SignalPipe pipe;
  return pipe;
}

}  // namespace

bool ShutdownSignals::Install() {
  static const bool caught = Pipe().Catch({SIGTERM, SIGINT, SIGHUP});
  return caught;
}

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal) { Pipe().Listen(std::move(onSignal)); }

}  // namespace sorvenna
