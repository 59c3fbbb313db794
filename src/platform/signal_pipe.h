#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace sorvenna {

// Signals turned into calls on the GUI thread: the handler only writes a
// byte into a pipe, and the event loop reads it and makes the call. The
// pipe is never closed, since a signal may come at any time; one pipe per
// set of signals for the program's whole life.
class SignalPipe final {
 public:
  // Catches the signals from now on; to be called once per set of signals,
  // early, before any thread exists. A signal that arrives before anyone
  // listens waits in the pipe. False when no pipe could be made.
  bool Catch(std::initializer_list<int> caught);

  // From now on each batch of caught signals calls onSignal once, with the
  // first signal of the batch.
  void Listen(std::function<void(int signal)> onSignal);

  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

 private:
  int readEnd_ = -1;
  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace sorvenna
