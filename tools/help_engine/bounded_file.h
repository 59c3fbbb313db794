#pragma once

#include <QByteArray>
#include <QString>

namespace sorvenna {

// The help and its pictures are small; a page that names a device, a FIFO
// or a huge file is refused rather than read without end or waited on.
inline constexpr qint64 kLargestHelpResource = 4 * 1024 * 1024;

struct BoundedRead {
  QByteArray bytes;
  QString problem;  // empty when the bytes are the whole file
};

// The whole of the regular file at `path` when it holds at most `limit`
// bytes. It never waits: the file is opened without blocking and looked at
// before anything is read, and no more than `limit` bytes are ever read.
BoundedRead ReadRegularFile(const QString& path, qint64 limit = kLargestHelpResource);

}  // namespace sorvenna
