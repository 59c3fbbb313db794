/*
 * Loads and saves the settings record as a raw byte image. Both directions resolve links first and
 * keep the resolved path for messages; loading then opens, checks, reads and closes the file
 * before copying the image into a record, while saving hands the image to ReplaceFileContent.
 * Errors travel as plain codes, which the two Describe functions turn into text.
 */
#include "store/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <type_traits>

#include "store/file_replace.h"

namespace sorvenna {

namespace {

namespace fs = std::filesystem;

// Copying the record to and from a byte image with memcpy is defined only for such a type.
static_assert(std::is_trivially_copyable_v<TSettings>);

using RecordImage = std::array<std::uint8_t, kSettingsRecordSize>;

LoadResult Failure(int code, const fs::path& file) { return {DefaultSettings(), code, file}; }

// Reads one record; a signal or a read in pieces does not cut it short.
int ReadRecord(int fd, RecordImage& image, const FileCalls& calls) {
  return TransferAll(image.size(), kShortReadCode,
                     [&](std::size_t done, std::size_t count) { return calls.Read(fd, image.data() + done, count); });
}

// The no-file cases of the settings file: nothing of that name, or nothing
// the program could use as one.
bool CountsAsAbsent(int code) {
  return code == ENOENT || code == ENOTDIR || code == EISDIR || code == kNotRegularFileCode;
}

// Opens the target without blocking (O_NONBLOCK: a FIFO swapped in at the
// last moment cannot hold the start up) and checks again what it opened.
int OpenRegular(const FileTarget& target, FileAccess access, const FileCalls& calls, Descriptor& fd) {
  // ReadWrite makes the load itself fail when the file may not be written, although nothing is
  // written here.
  const int mode = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
  fd = Descriptor(OpenAtRetrying(target.folder.Get(), target.name.c_str(),
                                 mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, calls),
                  calls);
  // errno still comes from the open: the caller passes a descriptor holding -1, so assigning over
  // it closes nothing.
  if (!fd.IsOpen()) return errno;
  struct stat info {};
  if (calls.Stat(fd.Get(), &info) != 0) return errno;
  return S_ISREG(info.st_mode) ? 0 : kNotRegularFileCode;
}

}  // namespace

fs::path CurrentStartDir() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? fs::path(".") : current;
}

LoadResult LoadSettings(const fs::path& startDir, FileAccess access, const FileCalls& calls) {
  LoadResult loaded = LoadRecordFrom(startDir / kSettingsFileName, access, calls);
  // Only the code is cleared; the defaults from Failure stay, so a missing file looks like a
  // successful load of them. Other errors, such as EACCES, are kept.
  if (CountsAsAbsent(loaded.errorCode)) loaded.errorCode = 0;
  return loaded;
}

FileOutcome SaveSettings(const fs::path& startDir, const TSettings& settings, const FileCalls& calls) {
  return SaveRecordTo(startDir / kSettingsFileName, settings, calls);
}

LoadResult LoadRecordFrom(const fs::path& file, FileAccess access, const FileCalls& calls) {
  FileTarget target{Descriptor(-1, calls), {}, file, {}};
  int code = ResolveTarget(file, calls, target);
  // ResolveTarget reports a missing name as success, which lets a save create it; for a load it is
  // an error.
  if (code == 0 && !target.found) code = ENOENT;
  if (code != 0) return Failure(code, target.shown);

  Descriptor fd(-1, calls);
  RecordImage image{};
  code = OpenRegular(target, access, calls, fd);
  if (code == 0) code = ReadRecord(fd.Get(), image, calls);
  const int closeCode = fd.Close();
  // The first error wins: a failed close counts only after a full read.
  if (code == 0) code = closeCode;
  if (code != 0) return Failure(code, target.shown);

  LoadResult result{{}, 0, target.shown};
  // The indexes arrive as stored; CorrectLoadedRecord is not called here.
  std::memcpy(&result.settings, image.data(), image.size());
  return result;
}

FileOutcome SaveRecordTo(const fs::path& file, const TSettings& settings, const FileCalls& calls) {
  FileTarget target{Descriptor(-1, calls), {}, file, {}};
  int code = ResolveTarget(file, calls, target);
  if (code == 0) {
    RecordImage image{};
    std::memcpy(image.data(), &settings, image.size());
    code = ReplaceFileContent(target, image, calls);
  }
  return {code, target.shown};
}

std::string DescribeFileError(int code, const fs::path& file) {
  const std::string path = file.string() + ": ";
  // The store's own codes are matched first: on Linux 100 to 102 are also network error numbers,
  // whose system text would mislead here.
  switch (code) {
    case kShortReadCode: return path + "shorter than a settings record (9575 bytes)";
    case kShortWriteCode: return path + "could not be written in full";
    case kNotRegularFileCode: return path + "not a regular file (a FIFO, a device or a socket), left as it is";
    default: return path + std::generic_category().message(code);
  }
}

std::string DescribeRuntimeError(int code, const fs::path& file) {
  return "Runtime error " + std::to_string(code) + ": " + DescribeFileError(code, file);
}

}  // namespace sorvenna
