#pragma once

#include <filesystem>
#include <string>

#include "store/file_calls.h"
#include "store/settings_record.h"

namespace sorvenna {

inline constexpr const char* kSettingsFileName = "sorvenna.ini";
inline constexpr int kShortReadCode = 100, kShortWriteCode = 101;

// errorCode 0 = fine; otherwise the operating system's error number, or one
// of the two codes above. On failure the settings are the default record.
struct LoadResult {
  TSettings settings;
  int errorCode = 0;
};

// The directory the settings file lives in: the whole current directory,
// however long its path is.
std::filesystem::path CurrentStartDir();

// Reads "sorvenna.ini" in startDir, opened for reading and writing, so that a
// file that could not be saved again is refused at start. No regular file of
// that name: the default record, no error.
LoadResult LoadSettings(const std::filesystem::path& startDir, const FileCalls& calls = FileCalls::Real());

// Replaces "sorvenna.ini" in startDir with the record; see SaveRecordTo.
int SaveSettings(const std::filesystem::path& startDir, const TSettings& settings,
                 const FileCalls& calls = FileCalls::Real());

enum class FileAccess { ReadOnly, ReadWrite };

// The first record of any file: absent, unreadable or short files are errors.
LoadResult LoadRecordFrom(const std::filesystem::path& file, FileAccess access,
                          const FileCalls& calls = FileCalls::Real());

// Writes the 9575 bytes of the record to a new file beside `file` and renames
// it over `file` only when every byte is on disk: a failed save leaves the
// previous file as it was and no temporary file behind. 0 or an error code.
int SaveRecordTo(const std::filesystem::path& file, const TSettings& settings,
                 const FileCalls& calls = FileCalls::Real());

// One line for the fatal error report, naming the code.
std::string DescribeRuntimeError(int code);

}  // namespace sorvenna
