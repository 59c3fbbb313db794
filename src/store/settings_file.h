#pragma once

#include <filesystem>
#include <string>

#include "store/file_calls.h"
#include "store/file_target.h"
#include "store/settings_record.h"

namespace sorvenna {

inline constexpr const char* kSettingsFileName = "sorvenna.ini";

// code 0 = fine; otherwise the operating system's error number or one of the
// store's codes, about `file`: the whole path, after any links followed.
struct FileOutcome {
  int code = 0;
  std::filesystem::path file;
};

// errorCode as FileOutcome::code. On failure the settings are the default record.
struct LoadResult {
  TSettings settings;
  int errorCode = 0;
  std::filesystem::path file;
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

// Replaces "sorvenna.ini" in startDir with the record; see SaveRecordTo.
FileOutcome SaveSettings(const std::filesystem::path& startDir, const TSettings& settings,
                         const FileCalls& calls = FileCalls::Real());

// The first record of any file, links followed: absent, unreadable, short
// files and anything but a regular file are errors.
LoadResult LoadRecordFrom(const std::filesystem::path& file, FileAccess access,
                          const FileCalls& calls = FileCalls::Real());

// Makes the 9575 bytes of the record the content of `file` (links followed
// to their target) as ReplaceFileContent does: crash-safe where the folder
// allows it, never replacing anything but a regular file, keeping the old
// file's mode, owner and group. 0 or an error code.
FileOutcome SaveRecordTo(const std::filesystem::path& file, const TSettings& settings,
                         const FileCalls& calls = FileCalls::Real());

// What went wrong with a file, without the code: "<path>: <reason>".
std::string DescribeFileError(int code, const std::filesystem::path& file);

// One line for the fatal error report, naming the code, the reason and the path.
std::string DescribeRuntimeError(int code, const std::filesystem::path& file);

}  // namespace sorvenna
