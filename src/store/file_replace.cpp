#include "store/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace sorvenna {

namespace {

// Random names collide only by chance, so the attempts never run out in
// practice, whatever leftovers the folder holds.
constexpr int kTemporaryNameAttempts = 100;
constexpr std::size_t kRandomDigits = 16;

// The errors of a folder that takes no new file from us, or no rename over
// the old one (a sticky folder with another user's file; EBUSY: the old file
// is a mount point of its own, as a single file bound into a container).
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS || error == EBUSY; }

// A full disk or quota has no room for a second copy, but the old file's own
// blocks still take the record: better a write in place than a lost session.
bool NoRoomForACopy(int error) { return error == ENOSPC || error == EDQUOT; }

// Where an old file stands, these send the save to write it in place.
bool NeedsInPlaceWrite(int error) { return FolderRefuses(error) || NoRoomForACopy(error); }

std::string TemporaryPrefix(const std::string& target) { return "." + target + "."; }

// 64 random bits as hex. Without the kernel's random numbers (very early at
// boot) the clock and a counter still make a name that O_EXCL checks.
std::string RandomDigits() {
  std::uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    value = (static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32)) +
            0x9E3779B97F4A7C15ULL * ++counter;
  }
  char digits[kRandomDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

bool AllOf(std::string_view text, bool (*accepts)(char)) {
  for (const char c : text) {
    if (!accepts(c)) return false;
  }
  return !text.empty();
}

// Ours: ".<target>.<16 hex digits>", and ".<target>.<pid>.<n>" of earlier
// versions of the program.
bool IsTemporaryName(std::string_view name, const std::string& target) {
  const std::string prefix = TemporaryPrefix(target);
  if (name.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = name.substr(prefix.size());
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (rest.size() == kRandomDigits && AllOf(rest, hex)) return true;
  const std::size_t dot = rest.find('.');
  return dot != std::string_view::npos && AllOf(rest.substr(0, dot), digit) && AllOf(rest.substr(dot + 1), digit);
}

struct Temporary {
  Descriptor fd;
  std::string name;
  struct stat info;
};

// A new file of a new name, locked while it is written: a stale-file sweep
// of another save only removes temporaries whose lock it can take. A sweep
// that took the name between our create and our lock leaves the file without
// a name (or still locked), and another name is tried.
int CreateTemporary(const FileTarget& target, const FileCalls& calls, Temporary& temporary) {
  // Over an old file 0600, until it has the old file's permissions; a first
  // file has no one's to keep.
  const mode_t mode = target.found ? 0600 : 0644;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary.name = TemporaryPrefix(target.name) + RandomDigits();
    temporary.fd = Descriptor(OpenAtRetrying(target.folder.Get(), temporary.name.c_str(),
                                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode, calls),
                              calls);
    if (!temporary.fd.IsOpen()) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // A file system without locks still takes the file; only a lock that
    // someone else holds sends us on.
    if (calls.Lock(temporary.fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (calls.Stat(temporary.fd.Get(), &temporary.info) != 0) {
      const int code = errno;
      calls.UnlinkAt(target.folder.Get(), temporary.name.c_str());
      return code;
    }
    if (temporary.info.st_nlink > 0) return 0;
  }
  return EEXIST;
}

// The old file's owner and group where the process may set them (only root
// may give a file away; a member may keep the group), then its permissions
// and ACL (which a change of owner would have cut), then its user
// attributes. The temporary carries no more than the old file at any time:
// it is created 0600 and only ever given what the old file has.
int KeepAttributes(const Temporary& temporary, const struct stat& old, int oldFd, const FileCalls& calls) {
  const int fd = temporary.fd.Get();
  const bool ownerDiffers = temporary.info.st_uid != old.st_uid || temporary.info.st_gid != old.st_gid;
  if (ownerDiffers && calls.Chown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return errno;
    if (temporary.info.st_gid != old.st_gid && calls.Chown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 &&
        errno != EPERM) {
      return errno;
    }
  }
  if (calls.CopyPermissions(oldFd, fd) != 0) return errno;
  return calls.CopyUserAttributes(oldFd, fd) != 0 ? errno : 0;
}

// Puts the rename itself on disk. A folder we may not open for reading, or a
// file system that cannot sync folders, still holds the new file: only a
// failing sync is an error. The open folder is handed on for the sweep.
int SyncFolder(const FileTarget& target, const FileCalls& calls, Descriptor& readable) {
  readable = Descriptor(OpenAtRetrying(target.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, calls), calls);
  if (!readable.IsOpen()) return 0;
  return calls.Sync(readable.Get()) != 0 && errno != EINVAL ? errno : 0;
}

// A temporary is stale when no save holds its lock any more: its save was
// killed. Whatever cannot be opened, checked or locked is left alone.
void RemoveIfStale(const FileTarget& target, const char* name, const FileCalls& calls) {
  Descriptor fd(OpenAtRetrying(target.folder.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, calls),
                calls);
  struct stat info {};
  if (!fd.IsOpen() || calls.Stat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (calls.Lock(fd.Get(), LOCK_EX | LOCK_NB) == 0) calls.UnlinkAt(target.folder.Get(), name);
}

void RemoveStaleTemporaries(const FileTarget& target, Descriptor readable, const FileCalls& calls) {
  if (!readable.IsOpen()) return;
  DIR* folder = fdopendir(readable.Get());
  if (folder == nullptr) return;
  readable.Release();
  while (const dirent* entry = readdir(folder)) {
    if (IsTemporaryName(entry->d_name, target.name)) RemoveIfStale(target, entry->d_name, calls);
  }
  closedir(folder);
}

// The old program's way, for where no new file can take the old one's
// place: a crash in the middle can leave a mixture of old and new bytes.
int WriteInPlace(int fd, std::span<const std::uint8_t> content, const FileCalls& calls) {
  int code = WriteAll(fd, content, calls);
  if (code == 0 && calls.Truncate(fd, static_cast<off_t>(content.size())) != 0) code = errno;
  if (code == 0 && calls.Sync(fd) != 0) code = errno;
  return code;
}

bool SameFileAndTimes(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
         SameTime(a.st_ctim, b.st_ctim);
}

enum class Route { Done, InPlace };

struct ReplaceOutcome {
  Route route;
  int code;
};

// What a refused create or rename, or a copy the disk has no room for, leads
// to: the in-place write where an old file stands, the error where none does.
ReplaceOutcome Refused(const FileTarget& target, int code) {
  return {target.found && NeedsInPlaceWrite(code) ? Route::InPlace : Route::Done, code};
}

// `oldFd`: the old file, open, where one stands.
ReplaceOutcome ReplaceBeside(FileTarget& target, int oldFd, std::span<const std::uint8_t> content,
                             const FileCalls& calls) {
  Temporary temporary{Descriptor(-1, calls), {}, {}};
  int code = CreateTemporary(target, calls, temporary);
  if (code != 0) return Refused(target, code);
  if (target.found) code = KeepAttributes(temporary, *target.found, oldFd, calls);
  if (code == 0) code = WriteAll(temporary.fd.Get(), content, calls);
  if (code == 0 && calls.Sync(temporary.fd.Get()) != 0) code = errno;
  // The lock stays until the rename: an unlocked temporary counts as stale.
  const bool written = code == 0;
  if (written && calls.RenameAt(target.folder.Get(), temporary.name.c_str(), target.name.c_str()) != 0) code = errno;
  if (code != 0) {
    calls.UnlinkAt(target.folder.Get(), temporary.name.c_str());
    return written || NoRoomForACopy(code) ? Refused(target, code) : ReplaceOutcome{Route::Done, code};
  }
  code = temporary.fd.Close();
  Descriptor readable(-1, calls);
  const int syncCode = SyncFolder(target, calls, readable);
  if (syncCode == 0) RemoveStaleTemporaries(target, std::move(readable), calls);
  return {Route::Done, code != 0 ? code : syncCode};
}

}  // namespace

int WriteAll(int fd, std::span<const std::uint8_t> content, const FileCalls& calls) {
  return TransferAll(content.size(), kShortWriteCode, [&](std::size_t done, std::size_t count) {
    return calls.Write(fd, content.data() + done, count);
  });
}

int ReplaceFileContent(FileTarget& target, std::span<const std::uint8_t> content, const FileCalls& calls) {
  if (!target.found) return ReplaceBeside(target, -1, content, calls).code;
  // Opened for writing first: a file we may not write is not replaced
  // behind its back, and the descriptor serves the in-place write.
  Descriptor old(OpenAtRetrying(target.folder.Get(), target.name.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, calls),
                 calls);
  if (!old.IsOpen()) return errno;
  struct stat info {};
  if (calls.Stat(old.Get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return kNotRegularFileCode;
  // Another file put at the name, or a change of the file, since it was
  // found is not written over blindly.
  if (!SameFileAndTimes(info, *target.found)) return kTargetChangedCode;
  target.found = info;
  if (info.st_nlink == 1) {
    const ReplaceOutcome replaced = ReplaceBeside(target, old.Get(), content, calls);
    if (replaced.route == Route::Done) return replaced.code;
  }
  const int code = WriteInPlace(old.Get(), content, calls);
  const int closeCode = old.Close();
  return code != 0 ? code : closeCode;
}

}  // namespace sorvenna
