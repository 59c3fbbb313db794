#include "store/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace sorvenna {

namespace {
// openat() takes its mode through "...", which no plain function pointer can name.
int OpenFileAt(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }
int RenameInFolder(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }
int UnlinkInFolder(int folder, const char* name) { return ::unlinkat(folder, name, 0); }
}  // namespace

const FileCalls& FileCalls::Real() {
  static const FileCalls real{OpenFileAt,     ::read,  ::write,     ::fsync,      ::close,  RenameInFolder,
                              UnlinkInFolder, ::fstat, ::fstatat,   ::readlinkat, ::fchown, ::fchmod,
                              ::ftruncate,    ::flock, ::fgetxattr, ::fsetxattr};
  return real;
}

}  // namespace sorvenna
