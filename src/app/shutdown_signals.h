#pragma once

#include <functional>
#include <string>

#include "platform/signal_pipe.h"

namespace sorvenna {

// SIGTERM, SIGINT and SIGHUP end the program the way closing its window
// does, so the settings are saved. The handler only writes a byte into a
// pipe; the loop reads it and runs the shutdown on the GUI thread.
class ShutdownSignals final {
 public:
  // Catches the three signals from now on; to be called once, early, before
  // any thread exists. A signal that arrives before the loop runs waits in
  // the pipe.
  static bool Install();

  explicit ShutdownSignals(std::function<void(int signal)> onSignal);
};

// How a signal ended the program, for the run record: "signal SIGTERM".
std::string SignalEnding(int signal);

}  // namespace sorvenna
