#include "store/file_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace sorvenna {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int kMostLinksFollowed = 40;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// What stands at a name, itself: a link is opened, not followed.
constexpr int kNameFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

int ErrorOfType(mode_t mode) { return S_ISDIR(mode) ? EISDIR : kNotRegularFileCode; }

// The text of a link held open by kNameFlags (readlinkat with an empty
// name): the text of the very link whose owner was checked, though the name
// be swapped meanwhile. Empty with error set when it cannot be read.
std::string ReadLink(int link, const FileCalls& calls, int& error) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = calls.ReadLinkAt(link, "", buffer.data(), buffer.size());
    if (length < 0) {
      error = errno;
      return {};
    }
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

// The last name of a link's text; a text ending in "/" names the folder itself.
std::string LastName(const fs::path& text) {
  const std::string name = text.filename().string();
  return name.empty() ? "." : name;
}

// Sticky (as /tmp), or writable by its group or by all: a folder in which
// someone else may have put the link.
bool OthersCanWrite(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0; }

// Whether the link's owner may choose where the user's save goes.
// `foreignDanglingLink` is set for a link the user does not own in such a
// folder: followed only to a file that exists.
int CheckLinkOwner(const struct stat& folder, const struct stat& link, bool& foreignDanglingLink) {
  if (!OthersCanWrite(folder) || link.st_uid == geteuid()) return 0;
  if (link.st_uid != folder.st_uid) return kForeignLinkCode;
  foreignDanglingLink = true;
  return 0;
}

// What stands at `name` in `folder`, opened without following it, with its
// status; on failure not open, with error set.
Descriptor OpenName(int folder, const char* name, const FileCalls& calls, struct stat& info, int& error) {
  Descriptor fd(OpenAtRetrying(folder, name, kNameFlags, 0, calls), calls);
  if (!fd.IsOpen()) {
    error = errno;
  } else if (calls.Stat(fd.Get(), &info) != 0) {
    error = errno;
    fd.Close();
  }
  return fd;
}

Descriptor Failed(int code, int& error, const FileCalls& calls) {
  error = code;
  return Descriptor(-1, calls);
}

Descriptor OpenFolderWithin(int base, const fs::path& folder, const FileCalls& calls, int& error, int& linksLeft);

// A folder on the way named by a link: followed by its text, under the same
// rule as the file's own link, so another user's link in a folder others
// can write leads nowhere.
Descriptor FollowFolderLink(int folder, int link, const struct stat& linkInfo, const FileCalls& calls, int& error,
                            int& linksLeft) {
  struct stat folderInfo {};
  if (calls.Stat(folder, &folderInfo) != 0) return Failed(errno, error, calls);
  bool foreignDanglingLink = false;
  if (const int code = CheckLinkOwner(folderInfo, linkInfo, foreignDanglingLink); code != 0) {
    return Failed(code, error, calls);
  }
  if (--linksLeft < 0) return Failed(ELOOP, error, calls);
  const fs::path text = ReadLink(link, calls, error);
  if (error != 0) return Descriptor(-1, calls);
  return OpenFolderWithin(folder, text, calls, error, linksLeft);
}

// Opens a folder one name at a time, never letting the kernel follow a
// link: each is followed by FollowFolderLink.
Descriptor OpenFolderWithin(int base, const fs::path& folder, const FileCalls& calls, int& error, int& linksLeft) {
  const char* start = folder.is_absolute() ? "/" : ".";
  Descriptor current(OpenAtRetrying(base, start, kFolderFlags, 0, calls), calls);
  if (!current.IsOpen()) return Failed(errno, error, calls);
  for (const fs::path& part : folder.relative_path()) {
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      current = Descriptor(OpenAtRetrying(current.Get(), part.c_str(), kFolderFlags, 0, calls), calls);
      if (!current.IsOpen()) return Failed(errno, error, calls);
      continue;
    }
    struct stat info {};
    Descriptor next = OpenName(current.Get(), part.c_str(), calls, info, error);
    if (!next.IsOpen()) return next;
    if (S_ISLNK(info.st_mode)) {
      next = FollowFolderLink(current.Get(), next.Get(), info, calls, error, linksLeft);
      if (!next.IsOpen()) return next;
    } else if (!S_ISDIR(info.st_mode)) {
      return Failed(ENOTDIR, error, calls);
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    Close();
    calls_ = other.calls_;
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Descriptor::Close() {
  if (fd_ < 0) return 0;
  const int result = calls_->Close(Release());
  return result == 0 || errno == EINTR ? 0 : errno;
}

int OpenAtRetrying(int folder, const char* name, int flags, mode_t mode, const FileCalls& calls) {
  int fd = -1;
  do {
    fd = calls.OpenAt(folder, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Descriptor OpenFolder(int base, const fs::path& folder, const FileCalls& calls, int& error) {
  int linksLeft = kMostLinksFollowed;
  return OpenFolderWithin(base, folder, calls, error, linksLeft);
}

int ResolveTarget(const fs::path& file, const FileCalls& calls, FileTarget& target) {
  int error = 0;
  target.folder = OpenFolder(AT_FDCWD, file.parent_path(), calls, error);
  if (!target.folder.IsOpen()) return error;
  target.name = LastName(file);
  target.shown = file;
  bool foreignDanglingLink = false;
  for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
    if (calls.Stat(target.folder.Get(), &target.folderInfo) != 0) return errno;
    struct stat info {};
    if (calls.StatAt(target.folder.Get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      return foreignDanglingLink ? kDanglingLinkCode : 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      target.found = info;
      return S_ISREG(info.st_mode) ? 0 : ErrorOfType(info.st_mode);
    }
    // The link itself, held: its owner and its text are of one link.
    const Descriptor link = OpenName(target.folder.Get(), target.name.c_str(), calls, info, error);
    if (!link.IsOpen()) return error;
    if (!S_ISLNK(info.st_mode)) continue;  // swapped for something else meanwhile: looked at again
    if (const int code = CheckLinkOwner(target.folderInfo, info, foreignDanglingLink); code != 0) return code;
    // Where the link ends decides first: a link to a pipe or a terminal
    // (/dev/stdout) names nothing that could be replaced.
    struct stat end {};
    if (calls.StatAt(target.folder.Get(), target.name.c_str(), &end, 0) == 0 && !S_ISREG(end.st_mode)) {
      return ErrorOfType(end.st_mode);
    }
    const fs::path text = ReadLink(link.Get(), calls, error);
    if (error != 0) return error;
    // Named before its folder is opened: a folder the link leads to that is
    // missing is what a message must name, not the link.
    target.shown = text.is_absolute() ? text : target.shown.parent_path() / text;
    target.folder = OpenFolder(target.folder.Get(), text.parent_path(), calls, error);
    if (!target.folder.IsOpen()) return error;
    target.name = LastName(text);
  }
  return ELOOP;
}

}  // namespace sorvenna
