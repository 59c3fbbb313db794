/*
 * Owns the descriptor of one append-only file and tracks its size and whether its last byte ended
 * a line. Append updates both after each partial write, so they stay right when a later write
 * fails.
 */
#include "record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace sorvenna {

int RecordFile::Create(const std::filesystem::path& path) {
  // A file still open is closed first, and the result of that close is dropped.
  Close();
  fd_ = calls_.OpenAt(AT_FDCWD, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  atLineStart_ = true;
  size_ = 0;
  return fd_ < 0 ? errno : 0;
}

int RecordFile::Append(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    const ssize_t moved = calls_.Write(fd_, bytes.data(), bytes.size());
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return errno;
    // Trying again after a write that took nothing could loop forever, so it counts as a full
    // disk.
    if (moved == 0) return ENOSPC;
    atLineStart_ = bytes[static_cast<std::size_t>(moved) - 1] == '\n';
    size_ += moved;
    bytes.remove_prefix(static_cast<std::size_t>(moved));
  }
  // The writes of a file whose folder was removed still succeed, into
  // nothing anyone can read.
  struct stat info {};
  if (calls_.Stat(fd_, &info) == 0 && info.st_nlink == 0) return ENOENT;
  return 0;
}

int RecordFile::Sync() {
  if (fd_ < 0) return EBADF;
  return calls_.Sync(fd_) == 0 ? 0 : errno;
}

int RecordFile::TruncateTo(std::int64_t size) {
  if (fd_ < 0) return EBADF;
  if (calls_.Truncate(fd_, static_cast<off_t>(size)) != 0) return errno;
  size_ = size;
  atLineStart_ = true;  // only ever taken back to a line's start
  return 0;
}

int RecordFile::Close() {
  if (fd_ < 0) return 0;
  const int result = calls_.Close(fd_);
  // Forgotten even after a failed close, so that no later call uses the number again.
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

}  // namespace sorvenna
