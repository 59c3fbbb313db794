#include "bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace sorvenna {

namespace {

QString Reason(int error) {
  if (error == ENOENT) return QStringLiteral("it does not exist");
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

BoundedRead ReadRegularFile(const QString& path, qint64 limit) {
  // O_NONBLOCK: opening a FIFO waits for a writer otherwise.
  const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) return {{}, Reason(errno)};
  BoundedRead read;
  struct stat status = {};
  if (fstat(file, &status) != 0) {
    read.problem = Reason(errno);
  } else if (!S_ISREG(status.st_mode)) {
    read.problem = QStringLiteral("it is not a file");
  } else if (status.st_size > limit) {
    read.problem = QStringLiteral("it is larger than %1 bytes").arg(limit);
  } else {
    // Room for one byte more than the file had: filled, the file grew
    // since (or is one of the system's that tell no size).
    read.bytes.resize(status.st_size + 1);
    qint64 total = 0;
    while (total < read.bytes.size()) {
      const ssize_t got = ::read(file, read.bytes.data() + total, static_cast<std::size_t>(read.bytes.size() - total));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read.problem = Reason(errno);
      if (got <= 0) break;
      total += got;
    }
    if (total > status.st_size) read.problem = QStringLiteral("it changed while it was read");
    read.bytes.resize(total);
  }
  close(file);
  if (!read.problem.isEmpty()) read.bytes.clear();
  return read;
}

}  // namespace sorvenna
