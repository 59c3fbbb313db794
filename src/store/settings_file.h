#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "store/file_calls.h"
#include "store/file_target.h"
#include "store/settings_record.h"

namespace sorvenna {

inline constexpr const char* kSettingsFileName = "sorvenna.ini";

// Why a save that checks what the load read did not write: what stands at
// the name now, against what stood there at start.
enum class TargetChange {
  None,
  LeadsElsewhere,  // the name (or a link on its way) now leads to another place
  Replaced,        // another file stands in the place of the one read
  Modified,        // the file read was changed since (size, times)
  Appeared,        // a file stands where there was none
  Removed,         // the file read is gone
  LinkRefused,     // a link on the way is one the program does not follow
};

// code 0 = fine; otherwise the operating system's error number or one of the
// store's codes, about `file`: the whole path, after any links followed.
// A checked save that found the target changed has code kTargetChangedCode
// (or the link's code for LinkRefused), `change` saying how, and `file`
// naming where the name leads now; it wrote nothing.
struct FileOutcome {
  int code = 0;
  std::filesystem::path file;
  TargetChange change = TargetChange::None;
};

// What a load found at the settings file's name, to know it again at save:
// the place (folder and name, after the links) and the file there with its
// size and times. `present` false: nothing stood there.
struct LoadedFile {
  bool present = false;
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

// errorCode as FileOutcome::code. On failure the settings are the default record.
struct LoadResult {
  TSettings settings;
  int errorCode = 0;
  std::filesystem::path file;
  LoadedFile found = {};
};

enum class FileAccess { ReadOnly, ReadWrite };

// The directory the settings file lives in: the whole current directory,
// however long its path is.
std::filesystem::path CurrentStartDir();

// Reads "sorvenna.ini" in startDir. Opened for reading and writing by
// default, so that a file that could not be saved again is refused at start.
// Nothing of that name, or something that is not a regular file (a folder, a
// FIFO, a device; never opened in a way that could block): the default
// record, no error; a save refuses it later.
LoadResult LoadSettings(const std::filesystem::path& startDir, FileAccess access = FileAccess::ReadWrite,
                        const FileCalls& calls = FileCalls::Real());

// Replaces "sorvenna.ini" in startDir with the record wherever the name
// leads now (the links rule of ResolveTarget applies); see SaveRecordTo.
FileOutcome SaveSettings(const std::filesystem::path& startDir, const TSettings& settings,
                         const FileCalls& calls = FileCalls::Real());

// The same, only where the name still leads to the file `loaded` describes,
// unchanged (or, where none stood, to the same empty place): otherwise
// nothing is written and the outcome says what changed.
FileOutcome SaveSettings(const std::filesystem::path& startDir, const TSettings& settings, const LoadedFile& loaded,
                         const FileCalls& calls = FileCalls::Real());

// The record in a new file of its own in startDir, for a save whose target
// changed: "sorvenna.ini.saved-<local time as 2027-01-02T101502>", with
// "-2", "-3"... where that name is taken; created exclusively (never through
// a link), mode 0600, flushed. `file` names it.
FileOutcome SaveSettingsToNewFile(const std::filesystem::path& startDir, const TSettings& settings,
                                  std::time_t now = std::time(nullptr), const FileCalls& calls = FileCalls::Real());

// The reason of a TargetChange, for messages: "now leads to another file"...
std::string DescribeTargetChange(TargetChange change);

// The first record of any file, links followed: absent, unreadable, short
// files and anything but a regular file are errors.
LoadResult LoadRecordFrom(const std::filesystem::path& file, FileAccess access,
                          const FileCalls& calls = FileCalls::Real());

// Makes the 9575 bytes of the record the content of `file` (links followed
// to their target) as ReplaceFileContent does: crash-safe where the folder
// allows it, never replacing anything but a regular file, keeping the old
// file's owner, group, permissions, ACL and user attributes, never more.
// 0 or an error code.
FileOutcome SaveRecordTo(const std::filesystem::path& file, const TSettings& settings,
                         const FileCalls& calls = FileCalls::Real());

// What went wrong with a file, without the code: "<path>: <reason>".
std::string DescribeFileError(int code, const std::filesystem::path& file);

// One line for the fatal error report, naming the code, the reason and the path.
std::string DescribeRuntimeError(int code, const std::filesystem::path& file);

}  // namespace sorvenna
