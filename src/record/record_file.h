#pragma once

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
  // Whether the last byte that reached the file ended a line.
  bool AtLineStart() const { return atLineStart_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

 private:
  const FileCalls& calls_;
  int fd_ = -1;
  bool atLineStart_ = true;
};

}  // namespace sorvenna
