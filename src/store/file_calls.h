#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace sorvenna {

// The POSIX calls through which the settings file is read and written. The
// store always goes through one of these tables, so a test can hand in its
// own to make a disk fill up, a write come up short or a rename be refused.
// Each entry behaves like the call of the same name: -1 and errno on failure.
struct FileCalls {
  int (*Open)(const char* path, int flags, mode_t mode);
  ssize_t (*Read)(int fd, void* buffer, std::size_t count);
  ssize_t (*Write)(int fd, const void* buffer, std::size_t count);
  int (*Sync)(int fd);
  int (*Close)(int fd);
  int (*Rename)(const char* from, const char* to);
  int (*Unlink)(const char* path);
  int (*Stat)(int fd, struct stat* info);

  // The calls of the operating system.
  static const FileCalls& Real();
};

}  // namespace sorvenna
