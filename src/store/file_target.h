#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "store/file_calls.h"

namespace sorvenna {

// The store's own error codes beside the operating system's error numbers.
inline constexpr int kShortReadCode = 100, kShortWriteCode = 101, kNotRegularFileCode = 102;
// The name no longer leads to the file the load read (see SaveSettings).
inline constexpr int kTargetChangedCode = 103;
// A link in a folder others can write that is not followed: owned by
// neither the user nor the folder's owner, or leading to no file (a save
// would create what someone else chose).
inline constexpr int kForeignLinkCode = 104, kDanglingLinkCode = 105;
// Another program holds the settings file's session lock (session_lock.h).
inline constexpr int kFileInUseCode = 106;

// Two file times that are the same to the nanosecond.
inline bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// An open descriptor that closes itself (a close interrupted by a signal has
// still released it on Linux, so it is never retried).
class Descriptor {
 public:
  Descriptor(int fd, const FileCalls& calls) : fd_(fd), calls_(&calls) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()), calls_(other.calls_) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  // 0, or the error number of a close that failed for a reason other than EINTR.
  int Close();

 private:
  int fd_;
  const FileCalls* calls_;
};

// openat(), started again when a signal interrupts it.
int OpenAtRetrying(int folder, const char* name, int flags, mode_t mode, const FileCalls& calls);

// Opens a folder (O_PATH) one name at a time, each relative to the one
// before, from `base` (AT_FDCWD or an open folder) or from "/" for an
// absolute path: a path of any length works. Sets error on failure.
Descriptor OpenFolder(int base, const std::filesystem::path& folder, const FileCalls& calls, int& error);

// The file a save writes and a load reads: the name in its folder, after
// following symbolic links to their final target (a relative link resolved
// against the link's own folder).
struct FileTarget {
  Descriptor folder;
  std::string name;
  std::filesystem::path shown;       // the whole path, for messages
  std::optional<struct stat> found;  // what stands at the name; empty: nothing
  struct stat folderInfo {};         // of `folder`
};

// Follows `file` to its target. A name whose final target is not a regular
// file gives EISDIR for a directory and kNotRegularFileCode for anything
// else, without opening it; a link whose target does not exist gives the
// place it names with nothing found there. 0 or the error code.
//
// Links are followed as the kernel's protected_symlinks would have it,
// whatever the machine's setting: in a folder others can write (sticky, or
// writable by its group or by all), only a link owned by the user or by the
// folder's owner is followed (else kForeignLinkCode), and a link there that
// the user does not own leads to an existing file or is refused
// (kDanglingLinkCode). Links in the user's own folders are followed freely.
int ResolveTarget(const std::filesystem::path& file, const FileCalls& calls, FileTarget& target);

}  // namespace sorvenna
