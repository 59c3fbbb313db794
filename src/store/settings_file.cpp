/*
 * Reads and writes one fixed-size settings record as a raw memory image, reporting each outcome as
 * an error code with the path concerned. A load resolves the name, opens and reads the file, and
 * returns the record with a LoadedFile that identifies what was found. Handing that LoadedFile
 * back to the checked SaveSettings lets the write go ahead only while the name still leads to the
 * same unchanged file; the other saves make no such comparison. SaveSettingsToNewFile avoids the
 * question by writing under a fresh name. Nothing is remembered here between calls, so the caller
 * has to keep the LoadedFile.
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

// The record travels to and from the file by memcpy, which is defined only for trivially copyable
// types.
static_assert(std::is_trivially_copyable_v<TSettings>);

using RecordImage = std::array<std::uint8_t, kSettingsRecordSize>;

// `found` goes along even on failure: LoadSettings may turn the failure into "no file", and a
// later checked save then needs the place that was empty.
LoadResult Failure(int code, const fs::path& file, const LoadedFile& found = {}) {
  return {DefaultSettings(), code, file, found};
}

// The place a resolved name leads to; the file there is added once opened.
LoadedFile PlaceOf(const FileTarget& target) {
  // `present` stays false here, so the result by itself describes an empty place.
  LoadedFile place;
  place.folderDevice = target.folderInfo.st_dev;
  place.folderInode = target.folderInfo.st_ino;
  place.name = target.name;
  return place;
}

void AddFile(LoadedFile& place, const struct stat& info) {
  place.present = true;
  place.device = info.st_dev;
  place.inode = info.st_ino;
  place.size = info.st_size;
  place.modified = info.st_mtim;
  place.changed = info.st_ctim;
}

TargetChange ChangeSince(const LoadedFile& loaded, const FileTarget& now) {
  const LoadedFile place = PlaceOf(now);
  // The order of the tests matters: an inode says something only within the same place, and size
  // and times only for the same inode. A file of equal size and times but another inode is
  // therefore Replaced, not None.
  if (place.folderDevice != loaded.folderDevice || place.folderInode != loaded.folderInode ||
      place.name != loaded.name) {
    return TargetChange::LeadsElsewhere;
  }
  // Absent then and absent now is no change, which lets a checked save create the file.
  if (!now.found) return loaded.present ? TargetChange::Removed : TargetChange::None;
  if (!loaded.present) return TargetChange::Appeared;
  const struct stat& file = *now.found;
  if (file.st_dev != loaded.device || file.st_ino != loaded.inode) return TargetChange::Replaced;
  // The change time catches a rewrite that kept the size and set the modification time back. It
  // also moves on a change of mode or owner, so that counts as Modified too.
  const bool same =
      file.st_size == loaded.size && SameTime(file.st_mtim, loaded.modified) && SameTime(file.st_ctim, loaded.changed);
  return same ? TargetChange::None : TargetChange::Modified;
}

bool IsLinkRefused(int code) { return code == kForeignLinkCode || code == kDanglingLinkCode; }

// Resolves, checks against the load where `loaded` is given, and replaces.
FileOutcome SaveChecked(const fs::path& file, const TSettings& settings, const LoadedFile* loaded,
                        const FileCalls& calls) {
  FileTarget target{Descriptor(-1, calls), {}, file, {}};
  int code = ResolveTarget(file, calls, target);
  // Only a checked save marks the refusal as LinkRefused; an unchecked one returns the same code
  // below with `change` left at None.
  if (loaded != nullptr && IsLinkRefused(code)) return {code, target.shown, TargetChange::LinkRefused};
  if (code == 0 && loaded != nullptr) {
    const TargetChange change = ChangeSince(*loaded, target);
    if (change != TargetChange::None) return {kTargetChangedCode, target.shown, change};
  }
  if (code == 0) {
    RecordImage image{};
    std::memcpy(image.data(), &settings, image.size());
    code = ReplaceFileContent(target, image, calls);
  }
  // Differences found by ChangeSince have already returned, so this code comes from the resolving
  // or replacing step itself. It can reach a save without `loaded` as well.
  if (code == kTargetChangedCode) return {code, target.shown, TargetChange::Replaced};
  return {code, target.shown};
}

// "sorvenna.ini.saved-2027-01-02T101502", local time.
std::string NewFileName(std::time_t now) {
  // The stamp takes 17 characters and a NUL. It can repeat, within one second or when the clock is
  // set back, so CreateNewFile has to cope with a taken name.
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%M%S", &local);
  return std::string(kSettingsFileName) + ".saved-" + stamp;
}

// Never an existing name, never through a link: O_EXCL.
Descriptor CreateNewFile(int folder, const std::string& base, const FileCalls& calls, std::string& name) {
  constexpr int kMostSuffixes = 1000;
  // Suffix 1 stands for the bare name, so the tries run base, base-2, up to base-1000.
  for (int suffix = 1; suffix <= kMostSuffixes; ++suffix) {
    name = suffix == 1 ? base : base + "-" + std::to_string(suffix);
    Descriptor fd(
        OpenAtRetrying(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, calls), calls);
    // Only a taken name is worth another try. The caller reads errno after a closed descriptor
    // comes back, and `name` holds the last name tried.
    if (fd.IsOpen() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return Descriptor(-1, calls);
}

// Reads one record; a signal or a read in pieces does not cut it short.
int ReadRecord(int fd, RecordImage& image, const FileCalls& calls) {
  // Each call continues at offset `done`. Bytes after the first record are not read, so a longer
  // file is no error.
  return TransferAll(image.size(), kShortReadCode,
                     [&](std::size_t done, std::size_t count) { return calls.Read(fd, image.data() + done, count); });
}

// The no-file cases of the settings file: nothing of that name, or nothing
// the program could use as one.
bool CountsAsAbsent(int code) {
  // Only LoadSettings forgives these codes; LoadRecordFrom reports them. Others, such as a denied
  // permission, remain errors in both.
  return code == ENOENT || code == ENOTDIR || code == EISDIR || code == kNotRegularFileCode;
}

// Opens the target without blocking (O_NONBLOCK: a FIFO swapped in at the
// last moment cannot hold the start up) and checks again what it opened.
int OpenRegular(const FileTarget& target, FileAccess access, const FileCalls& calls, Descriptor& fd,
                struct stat& info) {
  // Nothing is written through this descriptor: O_RDWR only makes the open fail where writing is
  // not permitted.
  const int mode = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
  // Opening relative to the folder's descriptor keeps to the folder that was resolved, even if its
  // path is renamed meanwhile. O_NOFOLLOW makes a link put at the name since then an error.
  fd = Descriptor(OpenAtRetrying(target.folder.Get(), target.name.c_str(),
                                 mode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, calls),
                  calls);
  if (!fd.IsOpen()) return errno;
  if (calls.Stat(fd.Get(), &info) != 0) return errno;
  return S_ISREG(info.st_mode) ? 0 : kNotRegularFileCode;
}

}  // namespace

fs::path CurrentStartDir() {
  // The error_code overload reports failure without throwing; "." still means the current
  // directory to later calls.
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? fs::path(".") : current;
}

LoadResult LoadSettings(const fs::path& startDir, FileAccess access, const FileCalls& calls) {
  LoadResult loaded = LoadRecordFrom(startDir / kSettingsFileName, access, calls);
  // Only the code is cleared: the settings are already the default record, and `found` still names
  // the place for the checked save.
  if (CountsAsAbsent(loaded.errorCode)) loaded.errorCode = 0;
  return loaded;
}

FileOutcome SaveSettings(const fs::path& startDir, const TSettings& settings, const FileCalls& calls) {
  return SaveRecordTo(startDir / kSettingsFileName, settings, calls);
}

FileOutcome SaveSettings(const fs::path& startDir, const TSettings& settings, const LoadedFile& loaded,
                         const FileCalls& calls) {
  return SaveChecked(startDir / kSettingsFileName, settings, &loaded, calls);
}

FileOutcome SaveSettingsToNewFile(const fs::path& startDir, const TSettings& settings, std::time_t now,
                                  const FileCalls& calls) {
  int code = 0;
  const Descriptor folder = OpenFolder(AT_FDCWD, startDir, calls, code);
  // Built before the folder is tested, so that a failure there can name the intended file.
  const std::string base = NewFileName(now);
  if (!folder.IsOpen()) return {code, startDir / base};
  std::string name;
  Descriptor fd = CreateNewFile(folder.Get(), base, calls, name);
  if (!fd.IsOpen()) return {errno, startDir / name};
  RecordImage image{};
  std::memcpy(image.data(), &settings, image.size());
  code = WriteAll(fd.Get(), image, calls);
  // Flushed only after a complete write, and the first error is the one kept.
  if (code == 0 && calls.Sync(fd.Get()) != 0) code = errno;
  // Closed by hand because close can still report a failed write, which has to count before the
  // save is called good.
  const int closeCode = fd.Close();
  if (code == 0) code = closeCode;
  // A file that failed at any step is removed, so no partial record stays under a name that looks
  // like a finished save.
  if (code != 0) calls.UnlinkAt(folder.Get(), name.c_str());
  return {code, startDir / name};
}

LoadResult LoadRecordFrom(const fs::path& file, FileAccess access, const FileCalls& calls) {
  FileTarget target{Descriptor(-1, calls), {}, file, {}};
  int code = ResolveTarget(file, calls, target);
  // Taken before the code is looked at, so a load that finds no file still reports where it
  // looked.
  LoadedFile found = PlaceOf(target);
  if (code == 0 && !target.found) code = ENOENT;
  if (code != 0) return Failure(code, target.shown, found);

  Descriptor fd(-1, calls);
  RecordImage image{};
  struct stat info {};
  code = OpenRegular(target, access, calls, fd, info);
  if (code == 0) code = ReadRecord(fd.Get(), image, calls);
  const int closeCode = fd.Close();
  if (code == 0) code = closeCode;
  if (code != 0) return Failure(code, target.shown, found);

  // `info` was read from the open descriptor before the record was, so it describes the very file
  // read, and a write landing during the read can show up as Modified at save.
  AddFile(found, info);
  LoadResult result{{}, 0, target.shown, found};
  std::memcpy(&result.settings, image.data(), image.size());
  return result;
}

FileOutcome SaveRecordTo(const fs::path& file, const TSettings& settings, const FileCalls& calls) {
  return SaveChecked(file, settings, nullptr, calls);
}

std::string DescribeTargetChange(TargetChange change) {
  // Without a default label, compilers can warn when a new enumerator has no text; the empty
  // string after the switch serves values outside the enumeration.
  switch (change) {
    case TargetChange::None: return "is as it was read";
    case TargetChange::LeadsElsewhere: return "now leads to another place than the file read at start";
    case TargetChange::Replaced: return "is another file than the one read at start";
    case TargetChange::Modified: return "was changed by another program since it was read";
    case TargetChange::Appeared: return "was created by another program since the start";
    case TargetChange::Removed: return "was removed since it was read";
    case TargetChange::LinkRefused: return "leads through a link the program does not follow";
  }
  return {};
}

std::string DescribeFileError(int code, const fs::path& file) {
  const std::string path = file.string() + ": ";
  switch (code) {
    case kShortReadCode: return path + "shorter than a settings record (9575 bytes)";
    case kShortWriteCode: return path + "could not be written in full";
    case kNotRegularFileCode: return path + "not a regular file (a FIFO, a device or a socket), left as it is";
    case kTargetChangedCode: return path + "not the file read at start any more, left as it is";
    case kForeignLinkCode: return path + "a link of another user in a folder others can write, not followed";
    case kDanglingLinkCode: return path + "a link to no file in a folder others can write, not followed to create one";
    case kFileInUseCode: return path + "in use by another Sorvenna";
    // Everything else is taken as an errno value. A new store code needs its own case above, or it
    // gets the system's text for that number.
    default: return path + std::generic_category().message(code);
  }
}

std::string DescribeRuntimeError(int code, const fs::path& file) {
  // On Linux, code 2 gives "Runtime error 2: <path>: No such file or directory".
  return "Runtime error " + std::to_string(code) + ": " + DescribeFileError(code, file);
}

}  // namespace sorvenna
