#pragma once

// sorvenna-run started as a process of its own: in a folder of the test's,
// its standard output on a pipe or a pseudo-terminal, read line by line
// under a deadline, signalled and waited for.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvenna::runner {

struct ProcessStart {
  std::vector<std::string> arguments;  // after the program's name
  std::string workDir;
  std::vector<std::string> environment;  // NAME=VALUE added to the test's own
  bool terminal = false;                 // standard output on a pseudo-terminal
  std::optional<uid_t> user;             // run as this user (and its own group)
  std::string program = SORVENNA_RUN_PATH;
};

class RunnerProcess {
 public:
  explicit RunnerProcess(const ProcessStart& start);
  ~RunnerProcess();
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The next whole line of standard output, without its end; empty at the
  // end of the output or after 20 s.
  std::optional<std::string> NextLine();
  // The rest of standard output up to its end.
  std::string RestOfOutput();
  void Signal(int signal) const;
  // Stops reading: the program's standard output has no reader from now on.
  void CloseOutput();
  // Waits up to 20 s for the end: the exit status, or 128 + the signal
  // that ended it; -1 when it did not end.
  int Wait();
  const std::string& ErrorOutput() const { return errors_; }

 private:
  bool ReadMore(int timeoutMs);
  void DrainErrors();

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::string errors_;
  std::optional<int> status_;
};

}  // namespace sorvenna::runner
