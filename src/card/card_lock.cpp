#include "card/card_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace sorvenna {

namespace {

constexpr const char* kSystemFolder = "/run/lock/sorvenna";

std::string Reason(int error) { return std::strerror(error); }

// The pid the holder wrote into the file, if it has come to that yet.
std::optional<pid_t> HolderOf(int fd) {
  char text[32] = {};
  const ssize_t length = pread(fd, text, sizeof text - 1, 0);
  if (length <= 0) return std::nullopt;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool LockWholeFile(int fd) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

void WriteOwnPid(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = pwrite(fd, text.data(), text.size(), 0);
  }
}

// A folder of the user's own that nobody else may write: made when missing,
// refused when it is a link, belongs to someone else or others may plant
// files in it.
bool PrivateFolder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status = {};
  return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 0022) == 0;
}

bool IsFolder(const char* path) {
  struct stat status = {};
  return lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

CardLock::CardLock(CardLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), file_(std::move(other.file_)) {}

CardLock& CardLock::operator=(CardLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    file_ = std::move(other.file_);
  }
  return *this;
}

CardLock::~CardLock() {
  if (fd_ >= 0) close(fd_);
}

CardLockResult TakeCardLock(std::string_view key, const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / (std::string(key) + ".lock");
  // Non-blocking, so that a FIFO planted at the name cannot hold the open.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664);
  if (fd < 0) return {std::nullopt, "cannot open the card's lock file " + file.string() + ": " + Reason(errno), {}};
  struct stat status = {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
    close(fd);
    return {std::nullopt, "the card's lock file " + file.string() + " is not a plain file of its own", {}};
  }
  if (!LockWholeFile(fd)) {
    const int error = errno;
    const std::optional<pid_t> holder = HolderOf(fd);
    close(fd);
    if (error != EAGAIN && error != EACCES) {
      return {std::nullopt, "cannot lock " + file.string() + ": " + Reason(error), {}};
    }
    const std::string who = holder ? "process " + std::to_string(*holder) : "another process";
    return {std::nullopt, "the card " + std::string(key) + " is driven by " + who + " (lock " + file.string() + ")",
            holder};
  }
  // Group members share the system folder's locks, whatever their umask.
  if (status.st_uid == geteuid()) fchmod(fd, 0664);
  WriteOwnPid(fd);
  return {CardLock(fd, file), {}, {}};
}

std::string HeldCard::Take(std::uint16_t address) {
  const CardLockName name = CardLockNameOf(selection_, address);
  // A second lock on the card held would be refused by the first.
  if (lock_ && name.key == key_) return {};
  std::string problem;
  const std::filesystem::path folder = CardLockFolder(name.systemWide, problem);
  if (folder.empty()) return problem;
  CardLockResult taken = TakeCardLock(name.key, folder);
  if (!taken.lock) return taken.problem;
  lock_ = std::move(taken.lock);
  key_ = name.key;
  return {};
}

std::filesystem::path CardLockFolder(bool systemWide, std::string& problem) {
  if (systemWide && IsFolder(kSystemFolder)) return kSystemFolder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    const std::filesystem::path folder = std::filesystem::path(runtime) / "sorvenna";
    if (PrivateFolder(folder)) return folder;
  }
  const std::filesystem::path fallback = "/tmp/sorvenna-" + std::to_string(geteuid());
  if (PrivateFolder(fallback)) return fallback;
  problem = "no folder for the card's lock: " + fallback.string() + " is not a private folder of this user";
  return {};
}

}  // namespace sorvenna
