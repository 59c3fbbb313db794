#include "store/settings_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace sorvenna {

namespace {

static_assert(std::is_trivially_copyable_v<TSettings>);

using RecordImage = std::array<std::uint8_t, kSettingsRecordSize>;

// Temporary names tried before a save gives up: only leftovers of earlier
// crashed saves with the same process id can take them.
constexpr int kTemporaryNameAttempts = 100;

LoadResult Failure(int code) { return {DefaultSettings(), code}; }

// Reads one record and closes the descriptor, whatever happens.
LoadResult ReadRecordAndClose(int fd, const FileCalls& calls) {
  RecordImage image{};
  std::size_t got = 0;
  int code = 0;
  while (got < image.size()) {
    const ssize_t n = calls.Read(fd, image.data() + got, image.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (code == 0 && got < image.size()) code = kShortReadCode;
  if (calls.Close(fd) != 0 && code == 0) code = errno;
  if (code != 0) return Failure(code);

  LoadResult result;
  std::memcpy(&result.settings, image.data(), image.size());
  return result;
}

// The process id in a temporary's name ".<file>.<pid>.<n>", or 0 when the
// name is not one of ours.
pid_t TemporaryOwner(const std::string& name, const std::string& target) {
  const std::string prefix = "." + target + ".";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  pid_t pid = 0;
  const auto [afterPid, error] = std::from_chars(first, last, pid);
  if (error != std::errc() || afterPid == first || afterPid == last || *afterPid != '.') return 0;
  unsigned attempt = 0;
  const auto [end, attemptError] = std::from_chars(afterPid + 1, last, attempt);
  return attemptError == std::errc() && end == last && end != afterPid + 1 ? pid : 0;
}

// A save killed before its rename leaves its temporary behind; once a later
// save has gone through, the ones whose process is gone are removed. Another
// copy of the program still at work keeps its own.
void RemoveStaleTemporaries(const std::filesystem::path& file, const FileCalls& calls) {
  const std::filesystem::path directory = file.parent_path().empty() ? "." : file.parent_path();
  const std::string target = file.filename().string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const pid_t owner = TemporaryOwner(entry.path().filename().string(), target);
    if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) calls.Unlink(entry.path().c_str());
  }
}

// The no-file cases: nothing of that name, or a directory of that name.
bool IsAbsent(int error) { return error == ENOENT || error == ENOTDIR || error == EISDIR; }

int WriteWhole(int fd, const RecordImage& image, const FileCalls& calls) {
  ssize_t n = 0;
  do {
    n = calls.Write(fd, image.data(), image.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  return static_cast<std::size_t>(n) == image.size() ? 0 : kShortWriteCode;
}

// Creates a file of a new name in `directory`, never one that exists already.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary, const FileCalls& calls) {
  // Appended piece by piece: GCC 12 at -O3 takes "." + string for an overlapping copy.
  std::string stem(1, '.');
  stem += target.filename().string();
  stem += '.';
  stem += std::to_string(getpid());
  stem += '.';
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = target.parent_path() / (stem + std::to_string(attempt));
    const int fd = calls.Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Fills the temporary file and closes it; any error code stops at once.
int WriteTemporary(int fd, const TSettings& settings, const FileCalls& calls) {
  RecordImage image{};
  std::memcpy(image.data(), &settings, image.size());
  int code = WriteWhole(fd, image, calls);
  if (code == 0 && calls.Sync(fd) != 0) code = errno;
  if (calls.Close(fd) != 0 && code == 0) code = errno;
  return code;
}

// Puts the rename itself on disk. A directory we may not open for reading,
// or a file system that cannot sync directories, still holds the new file:
// only a failing sync of the directory is an error.
int SyncDirectory(const std::filesystem::path& directory, const FileCalls& calls) {
  const int fd = calls.Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return 0;
  int code = 0;
  if (calls.Sync(fd) != 0 && errno != EINVAL) code = errno;
  calls.Close(fd);
  return code;
}

}  // namespace

std::filesystem::path CurrentStartDir() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

LoadResult LoadSettings(const std::filesystem::path& startDir, const FileCalls& calls) {
  const std::filesystem::path file = startDir / kSettingsFileName;
  const int fd = calls.Open(file.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return IsAbsent(errno) ? LoadResult{DefaultSettings(), 0} : Failure(errno);
  struct stat info {};
  const int statCode = calls.Stat(fd, &info) == 0 ? 0 : errno;
  if (statCode != 0 || !S_ISREG(info.st_mode)) {
    calls.Close(fd);
    return statCode != 0 ? Failure(statCode) : LoadResult{DefaultSettings(), 0};
  }
  return ReadRecordAndClose(fd, calls);
}

int SaveSettings(const std::filesystem::path& startDir, const TSettings& settings, const FileCalls& calls) {
  return SaveRecordTo(startDir / kSettingsFileName, settings, calls);
}

LoadResult LoadRecordFrom(const std::filesystem::path& file, FileAccess access, const FileCalls& calls) {
  const int flags = (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  const int fd = calls.Open(file.c_str(), flags, 0);
  if (fd < 0) return Failure(errno);
  return ReadRecordAndClose(fd, calls);
}

int SaveRecordTo(const std::filesystem::path& file, const TSettings& settings, const FileCalls& calls) {
  std::filesystem::path temporary;
  const int fd = CreateTemporary(file, temporary, calls);
  if (fd < 0) return errno;
  int code = WriteTemporary(fd, settings, calls);
  if (code == 0 && calls.Rename(temporary.c_str(), file.c_str()) != 0) code = errno;
  if (code != 0) {
    calls.Unlink(temporary.c_str());
    return code;
  }
  const std::filesystem::path directory = file.parent_path();
  code = SyncDirectory(directory.empty() ? std::filesystem::path(".") : directory, calls);
  if (code == 0) RemoveStaleTemporaries(file, calls);
  return code;
}

std::string DescribeRuntimeError(int code) {
  const std::string prefix = "Runtime error " + std::to_string(code) + ": ";
  if (code == kShortReadCode) return prefix + "the settings file is shorter than 9575 bytes";
  if (code == kShortWriteCode) return prefix + "the settings file could not be written in full";
  return prefix + std::generic_category().message(code) + " (" + kSettingsFileName + ")";
}

}  // namespace sorvenna
