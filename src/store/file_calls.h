#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace sorvenna {

// The POSIX calls through which the settings file is read and written. The
// store always goes through one of these tables, so a test can hand in its
// own to make a disk fill up, a write come up short or a rename be refused.
// Each entry behaves like the call of the same name: -1 and errno on failure.
// Names are always taken relative to an open folder, so a path of any depth
// reaches the kernel one name at a time.
struct FileCalls {
  int (*OpenAt)(int folder, const char* name, int flags, mode_t mode);
  ssize_t (*Read)(int fd, void* buffer, std::size_t count);
  ssize_t (*Write)(int fd, const void* buffer, std::size_t count);
  int (*Sync)(int fd);
  int (*Close)(int fd);
  int (*RenameAt)(int folder, const char* from, const char* to);  // both names in one folder
  int (*UnlinkAt)(int folder, const char* name);
  int (*Stat)(int fd, struct stat* info);
  int (*StatAt)(int folder, const char* name, struct stat* info, int flags);
  ssize_t (*ReadLinkAt)(int folder, const char* name, char* buffer, std::size_t size);
  int (*Chown)(int fd, uid_t owner, gid_t group);
  int (*Chmod)(int fd, mode_t mode);
  int (*Truncate)(int fd, off_t length);
  int (*Lock)(int fd, int operation);  // flock
  // The permissions of one open file given to another: the rwx bits and the
  // whole access ACL (libacl's perm_copy_fd), never set-user-ID, set-group-ID
  // or sticky. 0 or -1 and errno.
  int (*CopyPermissions)(int from, int to);
  // Every `user.*` extended attribute of one open file given to another;
  // a file system that keeps none is no error. 0 or -1 and errno.
  int (*CopyUserAttributes)(int from, int to);

  // The calls of the operating system.
  static const FileCalls& Real();
};

// One read or write of `count` bytes after the first `done` of a transfer:
// what it moved, or -1 and errno.
using TransferStep = std::function<ssize_t(std::size_t done, std::size_t count)>;

// Moves `size` bytes in as many steps as it takes: a signal or a transfer in
// pieces does not cut it short. 0, the errno of a failed step, or
// `shortCode` when a step moves nothing.
int TransferAll(std::size_t size, int shortCode, const TransferStep& step);

}  // namespace sorvenna
