/*
 * Fills the table of system calls the store works through, and repeats partial transfers until
 * they are complete.
 */
#include "store/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace sorvenna {

namespace {
// openat() takes its mode through "...", which no plain function pointer can name.
int OpenFileAt(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }
int RenameInFolder(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }
int UnlinkInFolder(int folder, const char* name) { return ::unlinkat(folder, name, 0); }
}  // namespace

// With size 10 and a first step that moves 4, the next step gets done 4 and count 6. Size 0
// returns 0 without a step.
int TransferAll(std::size_t size, int shortCode, const TransferStep& step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this exit, a step that keeps moving nothing would loop forever.
    if (n == 0) return shortCode;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

const FileCalls& FileCalls::Real() {
  // The entries are matched by position, so their order must follow the struct's.
  static const FileCalls real{OpenFileAt,     ::read,  ::write,     ::fsync,      ::close,  RenameInFolder,
                              UnlinkInFolder, ::fstat, ::fstatat,   ::readlinkat, ::fchown, ::fchmod,
                              ::ftruncate,    ::flock, ::fgetxattr, ::fsetxattr};
  return real;
}

}  // namespace sorvenna
