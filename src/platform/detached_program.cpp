#include "platform/detached_program.h"

#include <fcntl.h>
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

qint64 StartDetachedWithoutPorts(const QString& program, const QStringList& arguments) {
  const QByteArray path = QFile::encodeName(program);
  std::vector<QByteArray> words{path};
  for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // A child that starts the program in a new session, passes its id back
  // and ends at once, so that the program is adopted by init and never
  // becomes this one's zombie.
  int idPipe[2];
  if (pipe2(idPipe, O_CLOEXEC) != 0) return 0;
  const pid_t starter = fork();
  if (starter == 0) {
    close(idPipe[0]);
    setsid();
    // _Fork runs no fork handlers, which in a child of a threaded process
    // could wait on a lock another thread held at the first fork.
    const pid_t started = _Fork();
    if (started == 0) RunWithoutPorts(path.constData(), argv.data());
    [[maybe_unused]] const ssize_t written = write(idPipe[1], &started, sizeof started);
    _exit(0);
  }
  close(idPipe[1]);
  pid_t started = -1;
  if (starter > 0) {
    int status = 0;
    while (waitpid(starter, &status, 0) < 0 && errno == EINTR) {
    }
    while (read(idPipe[0], &started, sizeof started) < 0 && errno == EINTR) {
    }
  }
  close(idPipe[0]);
  return started > 0 ? started : 0;
}

}  // namespace sorvenna
