#include "platform/detached_program.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <vector>

#include "card/port_access.h"

namespace sorvenna {

namespace {

constexpr int kExecFailed = 127;

// Between fork and exec only calls that are safe there: everything the
// child needs is built before the fork.
[[noreturn]] void RunWithoutPorts(const char* path, char* const* argv) {
  ReleaseEveryPortInChild();
  execv(path, argv);
  _exit(kExecFailed);
}

}  // namespace

DetachedProgram StartDetachedWithoutPorts(const QString& program, const QStringList& arguments) {
  const QByteArray path = QFile::encodeName(program);
  std::vector<QByteArray> words{path};
  for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // A child that starts the program in a new session, passes its id back
  // and ends, so that the program is adopted by init and never becomes this
  // one's zombie. It ends only once this side has closed `goAhead`, after
  // taking a pidfd: until then the program is its child, whose id cannot
  // pass to another process even if the program has already ended.
  int idPipe[2];
  int goAhead[2];
  if (pipe2(idPipe, O_CLOEXEC) != 0) return {};
  if (pipe2(goAhead, O_CLOEXEC) != 0) {
    close(idPipe[0]);
    close(idPipe[1]);
    return {};
  }
  const pid_t starter = fork();
  if (starter == 0) {
    close(idPipe[0]);
    close(goAhead[1]);
    setsid();
    // _Fork runs no fork handlers, which in a child of a threaded process
    // could wait on a lock another thread held at the first fork.
    const pid_t started = _Fork();
    if (started == 0) RunWithoutPorts(path.constData(), argv.data());
    [[maybe_unused]] const ssize_t written = write(idPipe[1], &started, sizeof started);
    char ignored = 0;
    while (read(goAhead[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(idPipe[1]);
  close(goAhead[0]);
  DetachedProgram started;
  pid_t id = -1;
  if (starter > 0) {
    while (read(idPipe[0], &id, sizeof id) < 0 && errno == EINTR) {
    }
    if (id > 0) started = {id, static_cast<int>(syscall(SYS_pidfd_open, id, 0))};
  }
  close(goAhead[1]);
  close(idPipe[0]);
  if (starter > 0) {
    int status = 0;
    while (waitpid(starter, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return started.pid > 0 ? started : DetachedProgram{};
}

}  // namespace sorvenna
