#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>

#include "store/file_calls.h"
#include "store/file_target.h"

namespace sorvenna {

// One settings file, one window: a lock held for the whole session, so that
// a second program on the same file cannot overwrite the first one's edits
// at exit. The lock is flock(2) on an empty file beside the settings file's
// final target, ".<name>.lock" (all routes to one file meet there), so:
// - the 9575-byte file is never touched, and its replacement at save
//   (a rename) does not drop the lock;
// - it works in a folder shared by a group: the lock file is made 0644 and
//   a lock needs only a descriptor open for reading;
// - the kernel releases it when the holder ends, even by SIGKILL; the file
//   itself is removed by the holder at the end and reused if left behind;
// - the holder's process id is the kernel's own record (/proc/locks), not a
//   text that could be stale.
// Where no lock file can be made or opened (a folder the user may not
// write), the settings file itself is locked.
class SessionLock {
 public:
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  struct Attempt;
  // Takes the lock of "sorvenna.ini" in startDir.
  static Attempt Take(const std::filesystem::path& startDir, const FileCalls& calls = FileCalls::Real());

 private:
  SessionLock(Descriptor folder, std::string name, Descriptor fd, bool removeAtEnd, const FileCalls& calls);

  Descriptor folder_;
  std::string name_;
  Descriptor fd_;
  bool removeAtEnd_;
  const FileCalls* calls_;
};

// code 0: `lock` is held. kFileInUseCode: another process holds it, `holder`
// its process id (0 when the kernel does not say). Any other code: no lock
// could be taken at all (no folder, a file system without locks, a link
// refused): the session may go on without one, the load reports what the
// file itself has.
struct SessionLock::Attempt {
  std::unique_ptr<SessionLock> lock;
  int code = 0;
  pid_t holder = 0;
  std::filesystem::path file;  // the lock file (or the settings file locked)
};

}  // namespace sorvenna
