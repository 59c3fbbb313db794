#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "store/file_calls.h"

namespace sorvenna {

// One record file, appended to and never rewritten, through the store's
// file calls so that a test can make the disk fill up.
class RecordFile {
 public:
  explicit RecordFile(const FileCalls& calls = FileCalls::Real()) : calls_(calls) {}
  ~RecordFile() { Close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // A new file, never one that exists already: 0, or the error number.
  int Create(const std::filesystem::path& path);
  // All the bytes at the end: 0, or the error number (ENOSPC for a disk that
  // takes no more, ENOENT once the file has been removed from its folder).
  int Append(std::string_view bytes);
  // The bytes appended so far are on the disk: 0, or the error number. A
  // network or user-space file system may only say at this point (or at the
  // close) that earlier writes were lost.
  int Sync();
  // Takes back what was appended beyond the first `size` bytes; the file is
  // opened for appending, so the next bytes follow on from there.
  int TruncateTo(std::int64_t size);
  std::int64_t Size() const { return size_; }
  // Whether the last byte that reached the file ended a line.
  bool AtLineStart() const { return atLineStart_; }
  bool IsOpen() const { return fd_ >= 0; }
  // 0, or the error number of a close that failed; the file is closed either way.
  int Close();

 private:
  const FileCalls& calls_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  bool atLineStart_ = true;
};

}  // namespace sorvenna
