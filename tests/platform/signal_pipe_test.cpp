// Signals turned into calls on the event loop: a signal caught before anyone
// listens waits in the pipe, a batch of them makes one call with the batch's
// first signal, and each set of signals reaches only its own listener.
#include "platform/signal_pipe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <vector>

namespace sorvenna {
namespace {

// Runs the loop until the count reaches `wanted`, at most 10 s.
bool RunLoopUntil(const int& count, int wanted) {
  QDeadlineTimer deadline(10000);
  while (count < wanted && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return count >= wanted;
}

TEST(SignalPipe, CallsItsListenerOnTheLoopForItsOwnSignalsOnly) {
  SignalPipe first;
  SignalPipe second;
  ASSERT_TRUE(first.Catch({SIGUSR2, SIGUSR1}));
  ASSERT_TRUE(second.Catch({SIGWINCH}));
  // Raised before anyone listens: it waits in the pipe.
  ASSERT_EQ(std::raise(SIGUSR2), 0);
  int firstCalls = 0;
  int secondCalls = 0;
  std::vector<int> firstSignals;
  first.Listen([&](int signal) {
    ++firstCalls;
    firstSignals.push_back(signal);
  });
  second.Listen([&](int signal) {
    ++secondCalls;
    EXPECT_EQ(signal, SIGWINCH);
  });
  EXPECT_TRUE(RunLoopUntil(firstCalls, 1));
  EXPECT_EQ(secondCalls, 0);

  ASSERT_EQ(std::raise(SIGWINCH), 0);
  EXPECT_TRUE(RunLoopUntil(secondCalls, 1));
  EXPECT_EQ(firstCalls, 1);

  // Two before the loop runs again: one call for the batch, with the first.
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  ASSERT_EQ(std::raise(SIGUSR2), 0);
  EXPECT_TRUE(RunLoopUntil(firstCalls, 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(firstCalls, 2);
  EXPECT_EQ(firstSignals, (std::vector<int>{SIGUSR2, SIGUSR1}));
  std::signal(SIGUSR1, SIG_DFL);
  std::signal(SIGUSR2, SIG_DFL);
  std::signal(SIGWINCH, SIG_DFL);
}

}  // namespace
}  // namespace sorvenna
