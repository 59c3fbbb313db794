#include "store/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace sorvenna {

namespace {
// open() takes its mode through "...", which no plain function pointer can name.
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
}  // namespace

const FileCalls& FileCalls::Real() {
  static const FileCalls real{OpenFile, ::read, ::write, ::fsync, ::close, ::rename, ::unlink, ::fstat};
  return real;
}

}  // namespace sorvenna
