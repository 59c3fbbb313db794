/*
 * Stands in for the store's file calls so that a test can make chosen ones fail. Each wrapper
 * first passes through Strikes, which records the call and looks it up in the plan, then makes the
 * real call or reports the failure, and hands the result to Returned, which may end the process.
 * The plan and the record are shared by all wrappers, so calls of every kind are numbered in one
 * sequence. StartPlan comes before the calls it is to govern.
 */
#include "reliability/scripted_file_calls.h"

#include <unistd.h>

#include <cerrno>

namespace sorvenna::reliability {

namespace {

// Until StartPlan is called this is empty: no failure and no exit, so every call reaches the real
// one.
FilePlan g_plan;
std::vector<FileCall> g_calls;
int g_error = 0;  // of the call that struck last

// Records the call; true when the plan makes this one fail (errno is set,
// except for a half transfer, which the caller carries out).
bool Strikes(FileCall call) {
  g_calls.push_back(call);
  for (const InjectedFailure& failure : g_plan.failures) {
    // The call is already recorded, so its index is the size less one: an entry with call 2
    // strikes the third call, whatever its kind. Of two entries for one index the first wins.
    if (failure.call != g_calls.size() - 1) continue;
    g_error = failure.error;
    if (g_error != kHalfTransfer) errno = g_error;
    return true;
  }
  return false;
}

// Only meaningful right after Strikes returned true, since a call that does not strike leaves the
// earlier value in place.
bool Halves() { return g_error == kHalfTransfer; }

// Keeps errno as the call left it, so the store reads the call's own error.
template <typename Result>
Result Returned(Result result) {
  // The argument is evaluated first, so the call has had its effect and is in the record by now.
  // An empty exitAfterCall equals no index. _exit runs no destructors and flushes no stdio
  // buffers, much as a sudden death would.
  if (g_plan.exitAfterCall == g_calls.size() - 1) _exit(kDiedOnCue);
  return result;
}

const FileCalls& Real() { return FileCalls::Real(); }

// When the plan strikes, the real call is skipped, so a failed open creates no file.
int Open(int folder, const char* name, int flags, mode_t mode) {
  return Returned(Strikes(FileCall::Open) ? -1 : Real().OpenAt(folder, name, flags, mode));
}

ssize_t Read(int fd, void* buffer, std::size_t count) {
  if (!Strikes(FileCall::Read)) return Returned(Real().Read(fd, buffer, count));
  // The half is really read and moves the file offset, so a retry continues from there. Division
  // rounds down: 7 bytes become 3, and 1 becomes 0, which looks like end of file.
  return Returned(Halves() ? Real().Read(fd, buffer, count / 2) : ssize_t{-1});
}

ssize_t Write(int fd, const void* buffer, std::size_t count) {
  if (!Strikes(FileCall::Write)) return Returned(Real().Write(fd, buffer, count));
  return Returned(Halves() ? Real().Write(fd, buffer, count / 2) : ssize_t{-1});
}

int Sync(int fd) { return Returned(Strikes(FileCall::Sync) ? -1 : Real().Sync(fd)); }

// A close that fails on Linux has still released the descriptor.
int Close(int fd) {
  const bool strikes = Strikes(FileCall::Close);
  // Taken before the real close, which may overwrite the planned error.
  const int saved = errno;
  const int result = Real().Close(fd);
  if (strikes) errno = saved;
  return Returned(strikes ? -1 : result);
}

int Rename(int folder, const char* from, const char* to) {
  return Returned(Strikes(FileCall::Rename) ? -1 : Real().RenameAt(folder, from, to));
}

int Unlink(int folder, const char* name) {
  return Returned(Strikes(FileCall::Unlink) ? -1 : Real().UnlinkAt(folder, name));
}

int Stat(int fd, struct stat* info) { return Returned(Strikes(FileCall::Stat) ? -1 : Real().Stat(fd, info)); }

int StatAt(int folder, const char* name, struct stat* info, int flags) {
  return Returned(Strikes(FileCall::StatAt) ? -1 : Real().StatAt(folder, name, info, flags));
}

ssize_t ReadLink(int folder, const char* name, char* buffer, std::size_t size) {
  return Returned(Strikes(FileCall::ReadLink) ? ssize_t{-1} : Real().ReadLinkAt(folder, name, buffer, size));
}

int Chown(int fd, uid_t owner, gid_t group) {
  return Returned(Strikes(FileCall::Chown) ? -1 : Real().Chown(fd, owner, group));
}

int Chmod(int fd, mode_t mode) { return Returned(Strikes(FileCall::Chmod) ? -1 : Real().Chmod(fd, mode)); }

int Truncate(int fd, off_t length) { return Returned(Strikes(FileCall::Truncate) ? -1 : Real().Truncate(fd, length)); }

int Lock(int fd, int operation) { return Returned(Strikes(FileCall::Lock) ? -1 : Real().Lock(fd, operation)); }

int CopyPermissions(int from, int to) {
  return Returned(Strikes(FileCall::CopyPermissions) ? -1 : Real().CopyPermissions(from, to));
}

int CopyUserAttributes(int from, int to) {
  return Returned(Strikes(FileCall::CopyUserAttributes) ? -1 : Real().CopyUserAttributes(from, to));
}

}  // namespace

std::string_view NameOf(FileCall call) {
  switch (call) {
    case FileCall::Open: return "openat";
    case FileCall::Read: return "read";
    case FileCall::Write: return "write";
    case FileCall::Sync: return "fsync";
    case FileCall::Close: return "close";
    case FileCall::Rename: return "renameat";
    case FileCall::Unlink: return "unlinkat";
    case FileCall::Stat: return "fstat";
    case FileCall::StatAt: return "fstatat";
    case FileCall::ReadLink: return "readlinkat";
    case FileCall::Chown: return "fchown";
    case FileCall::Chmod: return "fchmod";
    case FileCall::Truncate: return "ftruncate";
    case FileCall::Lock: return "flock";
    case FileCall::CopyPermissions: return "perm_copy_fd";
    case FileCall::CopyUserAttributes: return "attr_copy_fd";
  }
  return "?";
}

void StartPlan(const FilePlan& plan) {
  g_plan = plan;
  // Numbering starts again at 0 for the new plan.
  g_calls.clear();
}

// The reference follows the live record: it grows with later calls and is emptied by StartPlan, so
// copy it to keep it.
const std::vector<FileCall>& CallsMade() { return g_calls; }

const FileCalls& ScriptedCalls() {
  // The initialisers are matched by position to the members of FileCalls, so their order must
  // follow that struct.
  static const FileCalls calls{Open,   Read,     Write, Sync,  Close,    Rename, Unlink,          Stat,
                               StatAt, ReadLink, Chown, Chmod, Truncate, Lock,   CopyPermissions, CopyUserAttributes};
  return calls;
}

}  // namespace sorvenna::reliability
