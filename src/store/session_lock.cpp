#include "store/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "store/settings_file.h"

namespace sorvenna {

namespace {

namespace fs = std::filesystem;

// A lock file removed by its holder between our open and our lock is taken
// again by name; only a folder in constant churn runs out of attempts.
constexpr int kLockAttempts = 20;

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The process holding the flock of the file, from the kernel's table of
// locks ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"); 0 when it is
// not there (no /proc, another namespace).
pid_t HolderOf(const struct stat& file) {
  FILE* table = std::fopen("/proc/locks", "re");
  if (table == nullptr) return 0;
  char line[256];
  pid_t holder = 0;
  while (holder == 0 && std::fgets(line, sizeof line, table) != nullptr) {
    if (std::strstr(line, "->") != nullptr) continue;  // a waiter, not a holder
    char kind[16] = {};
    int pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major, &minor, &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && major == major(file.st_dev) && minor == minor(file.st_dev) &&
        inode == file.st_ino) {
      holder = pid;
    }
  }
  std::fclose(table);
  return holder;
}

// The lock file, made 0644 whatever the umask, so that every user who may
// read the folder can test it; an existing one is opened as it is.
Descriptor OpenLockFile(int folder, const std::string& name, const FileCalls& calls) {
  Descriptor fd(OpenAtRetrying(folder, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0644, calls), calls);
  if (fd.IsOpen()) {
    static_cast<void>(calls.Chmod(fd.Get(), 0644));  // left as the umask made it, it still locks
    return fd;
  }
  if (errno != EEXIST) return fd;
  return Descriptor(OpenAtRetrying(folder, name.c_str(), kOpenFlags, 0, calls), calls);
}

enum class Taken { Yes, HeldByAnother, Error };

// flock on an open regular file; `info` is the file's.
Taken LockOpenFile(const Descriptor& fd, const FileCalls& calls, struct stat& info, int& code) {
  if (calls.Stat(fd.Get(), &info) != 0) {
    code = errno;
    return Taken::Error;
  }
  if (!S_ISREG(info.st_mode)) {
    code = kNotRegularFileCode;
    return Taken::Error;
  }
  if (calls.Lock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return Taken::Yes;
  code = errno;
  return code == EWOULDBLOCK ? Taken::HeldByAnother : Taken::Error;
}

}  // namespace

SessionLock::SessionLock(Descriptor folder, std::string name, Descriptor fd, bool removeAtEnd, const FileCalls& calls)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      fd_(std::move(fd)),
      removeAtEnd_(removeAtEnd),
      calls_(&calls) {}

// Removed while still held, and only when the name is still ours: a second
// program that opened it meanwhile finds the name gone and makes a new one.
SessionLock::~SessionLock() {
  struct stat held {};
  struct stat named {};
  if (removeAtEnd_ && calls_->Stat(fd_.Get(), &held) == 0 &&
      calls_->StatAt(folder_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
    calls_->UnlinkAt(folder_.Get(), name_.c_str());
  }
}

SessionLock::Attempt SessionLock::Take(const fs::path& startDir, const FileCalls& calls) {
  FileTarget target{Descriptor(-1, calls), {}, startDir / kSettingsFileName, {}};
  if (const int code = ResolveTarget(target.shown, calls, target); code != 0) return {nullptr, code, 0, target.shown};
  const std::string name = "." + target.name + ".lock";
  const fs::path lockFile = target.shown.parent_path() / name;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    Descriptor fd = OpenLockFile(target.folder.Get(), name, calls);
    const bool besideIt = fd.IsOpen();
    if (!besideIt && target.found) {
      fd = Descriptor(OpenAtRetrying(target.folder.Get(), target.name.c_str(), kOpenFlags, 0, calls), calls);
    }
    const fs::path locked = besideIt ? lockFile : target.shown;
    if (!fd.IsOpen()) return {nullptr, errno, 0, locked};
    struct stat info {};
    int code = 0;
    switch (LockOpenFile(fd, calls, info, code)) {
      case Taken::HeldByAnother: return {nullptr, kFileInUseCode, HolderOf(info), locked};
      case Taken::Error: return {nullptr, code, 0, locked};
      case Taken::Yes: break;
    }
    struct stat named {};
    const std::string& lockedName = besideIt ? name : target.name;
    if (calls.StatAt(target.folder.Get(), lockedName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(info, named)) {
      return {
          std::unique_ptr<SessionLock>(new SessionLock(std::move(target.folder), name, std::move(fd), besideIt, calls)),
          0, 0, locked};
    }
  }
  return {nullptr, EAGAIN, 0, lockFile};
}

}  // namespace sorvenna
