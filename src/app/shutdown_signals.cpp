/*
 * Turns the ending signals into a callback through one pipe shared by the whole process, which
 * Install arms and each ShutdownSignals object gives a listener.
 */
#include "app/shutdown_signals.h"

#include <csignal>
#include <cstring>

namespace sorvenna {

namespace {

SignalPipe& Pipe() {
  static SignalPipe pipe;
  return pipe;
}

}  // namespace

bool ShutdownSignals::Install() {
  // The static makes Catch run once; later calls return the first result.
  static const bool caught = Pipe().Catch({SIGTERM, SIGINT, SIGHUP});
  return caught;
}

ShutdownSignals::ShutdownSignals(std::function<void(int)> onSignal) { Pipe().Listen(std::move(onSignal)); }

std::string SignalEnding(int signal) {
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("signal SIG") + name : "signal " + std::to_string(signal);
}

}  // namespace sorvenna
