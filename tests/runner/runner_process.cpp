/*
 * Starts a program in a child process and lets a test read, signal and reap it. Standard output
 * passes through ReadMore into buffer_, from which NextLine cuts lines and RestOfOutput takes what
 * remains. Standard error has a pipe of its own that is emptied only inside Wait, so the error
 * text is complete once Wait has returned a status. Wait also keeps that status: later calls
 * return it at once, and the destructor sees from it that nothing is left to kill.
 */
#include "runner/runner_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace sorvenna::runner {

namespace {

constexpr int kDeadlineMs = 20'000;

// Runs in the child and never returns. Status 126 means the folder or user could not be set, 127
// that the program could not be executed; the test sees either through Wait.
[[noreturn]] void ExecInChild(const ProcessStart& start, int errWrite) {
  dup2(errWrite, STDERR_FILENO);
  if (!start.workDir.empty() && chdir(start.workDir.c_str()) != 0) _exit(126);
  for (const std::string& entry : start.environment) putenv(const_cast<char*>(entry.c_str()));
  // The groups change before the user, because after setresuid the process no longer has the
  // privilege to change them.
  if (start.user) {
    const gid_t group = static_cast<gid_t>(*start.user);
    if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
        setresuid(*start.user, *start.user, *start.user) != 0) {
      _exit(126);
    }
  }
  std::vector<char*> argv{const_cast<char*>(start.program.c_str())};
  for (const std::string& argument : start.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(start.program.c_str(), argv.data());
  _exit(127);
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RunnerProcess::RunnerProcess(const ProcessStart& start) {
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return;
  if (start.terminal) {
    int terminal = -1;
    pid_ = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid_ == 0) ExecInChild(start, errPipe[1]);
    out_ = terminal;
  } else {
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(outPipe[1], STDOUT_FILENO);
      ExecInChild(start, errPipe[1]);
    }
    // The parent has to give up its copy of the write end, or reading would never meet the end of
    // the output.
    close(outPipe[1]);
    out_ = outPipe[0];
  }
  close(errPipe[1]);
  err_ = errPipe[0];
  // Lets DrainErrors stop when the pipe is empty instead of blocking Wait.
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

RunnerProcess::~RunnerProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

bool RunnerProcess::ReadMore(int timeoutMs) {
  pollfd wait{out_, POLLIN, 0};
  if (poll(&wait, 1, timeoutMs) <= 0) return false;
  char chunk[4096];
  const ssize_t length = read(out_, chunk, sizeof chunk);
  // A pseudo-terminal whose other side has gone reads EIO.
  if (length <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(length));
  return true;
}

std::optional<std::string> RunnerProcess::NextLine() {
  const std::int64_t deadline = NowMs() + kDeadlineMs;
  for (;;) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const std::int64_t left = deadline - NowMs();
    // The time left is worked out anew for each chunk, so the limit holds for the whole line.
    if (left <= 0 || !ReadMore(static_cast<int>(left))) return std::nullopt;
  }
}

std::string RunnerProcess::RestOfOutput() {
  const std::int64_t deadline = NowMs() + kDeadlineMs;
  while (NowMs() < deadline && ReadMore(static_cast<int>(deadline - NowMs()))) {
  }
  return std::exchange(buffer_, {});
}

void RunnerProcess::Signal(int signal) const { kill(pid_, signal); }

void RunnerProcess::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

void RunnerProcess::DrainErrors() {
  char chunk[4096];
  for (ssize_t length; (length = read(err_, chunk, sizeof chunk)) > 0;)
    errors_.append(chunk, static_cast<std::size_t>(length));
}

int RunnerProcess::Wait() {
  if (status_) return *status_;
  const std::int64_t deadline = NowMs() + kDeadlineMs;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // Emptying the pipe while waiting keeps a child with much to say from blocking on a full one
    // and never ending.
    DrainErrors();
    if (NowMs() > deadline) return -1;
    pollfd wait{err_, POLLIN, 0};
    poll(&wait, 1, 10);
  }
  // Picks up what was written between the last drain and the end.
  DrainErrors();
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *status_;
}

}  // namespace sorvenna::runner
