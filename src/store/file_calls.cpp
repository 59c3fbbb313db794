#include "store/file_calls.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sorvenna {

namespace {
// openat() takes its mode through "...", which no plain function pointer can name.
int OpenFileAt(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }
int RenameInFolder(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }
int UnlinkInFolder(int folder, const char* name) { return ::unlinkat(folder, name, 0); }

bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

// perm_copy_fd names the files only in messages, which it is given nowhere
// to send; where the file system keeps no ACL it falls back to the mode.
// The special bits are cleared after it whatever it did: a copy of a
// set-user-ID file made by root must never carry the bit.
int CopyPermissionsOf(int from, int to) {
  if (perm_copy_fd("", from, "", to, nullptr) != 0) return -1;
  struct stat info {};
  if (::fstat(to, &info) != 0) return -1;
  constexpr mode_t kSpecialBits = S_ISUID | S_ISGID | S_ISVTX;
  return (info.st_mode & kSpecialBits) == 0 ? 0 : ::fchmod(to, info.st_mode & 0777);
}

int IsUserAttribute(const char* name, struct error_context*) { return std::strncmp(name, "user.", 5) == 0 ? 1 : 0; }

int CopyUserAttributesOf(int from, int to) {
  if (attr_copy_fd("", from, "", to, IsUserAttribute, nullptr) == 0 || Unsupported(errno)) return 0;
  return -1;
}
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
  static const FileCalls real{OpenFileAt,  ::read,         ::write,           ::fsync,
                              ::close,     RenameInFolder, UnlinkInFolder,    ::fstat,
                              ::fstatat,   ::readlinkat,   ::fchown,          ::fchmod,
                              ::ftruncate, ::flock,        CopyPermissionsOf, CopyUserAttributesOf};
  return real;
}

}  // namespace sorvenna
