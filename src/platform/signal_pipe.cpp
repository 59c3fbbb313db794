/*
 * Carries a signal from its handler, where few calls are allowed, to a callback run by the event
 * loop. Catch makes the pipe and installs the handler, which looks up the write end by signal
 * number; Listen then watches the read end. Listen does nothing unless Catch has succeeded first.
 */
#include "platform/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace sorvenna {

namespace {

// The write end of the pipe each signal is caught into.
std::array<int, NSIG> writeEnds = [] {
  std::array<int, NSIG> ends{};
  ends.fill(-1);
  return ends;
}();

// The byte written is the signal's number, which is below 256.
void NoteSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const auto byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = write(writeEnds[static_cast<std::size_t>(signal)], &byte, 1);
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe() = default;
SignalPipe::~SignalPipe() = default;

bool SignalPipe::Catch(std::initializer_list<int> caught) {
  int ends[2];
  // Non-blocking, so a full pipe cannot hang the handler and the read loop in Listen ends once the
  // pipe is empty.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readEnd_ = ends[0];
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : caught) {
    // Set before sigaction, since the signal may arrive as soon as the handler is in place.
    writeEnds[static_cast<std::size_t>(signal)] = ends[1];
    sigaction(signal, &action, nullptr);
  }
  return true;
}

void SignalPipe::Listen(std::function<void(int)> onSignal) {
  if (readEnd_ == -1) return;
  onSignal_ = std::move(onSignal);
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    unsigned char bytes[16];
    int first = 0;
    for (ssize_t got = 0; (got = read(readEnd_, bytes, sizeof bytes)) > 0;) {
      if (first == 0) first = bytes[0];
    }
    if (first != 0) onSignal_(first);
  });
}

}  // namespace sorvenna
