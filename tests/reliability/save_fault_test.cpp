// Every call a save makes, failed in turn with the errors a real disk gives:
// the settings file is the old record or the whole new one, never anything
// else, no temporary file stays behind, and the code handed to the fatal
// error report is the failing call's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "reliability/sample_records.h"
#include "reliability/scripted_file_calls.h"
#include "store/settings_file.h"
#include "support/scratch_dir.h"

namespace sorvenna::reliability {
namespace {

const std::vector<std::string> kOnlyTheSettingsFile{kSettingsFileName};

// The errors each call meets on a full, failing or read-only disk.
std::vector<int> ErrorsOf(FileCall call) {
  switch (call) {
    case FileCall::Open: return {ENOSPC, EDQUOT, EACCES, EROFS, EMFILE};
    case FileCall::Write: return {ENOSPC, EDQUOT, EIO, EFBIG, kHalfTransfer};
    case FileCall::Sync: return {EIO, ENOSPC, EDQUOT};
    case FileCall::Close: return {EIO, ENOSPC};
    case FileCall::Rename: return {EACCES, EXDEV, EBUSY, ENOSPC, EROFS};
    default: return {EIO};
  }
}

int CodeFor(int error) { return error == kHalfTransfer ? kShortWriteCode : error; }

std::string ErrorName(int error) { return error == kHalfTransfer ? "half written" : std::strerror(error); }

// The calls of one save that goes through, replacing an existing file.
std::vector<FileCall> CallsOfACleanSave() {
  ScratchDir dir;
  WriteBytes(dir.SettingsFile(), ImageOf(RecordOnDisk()));
  StartPlan({});
  EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls()), 0);
  return CallsMade();
}

TEST(SaveFaults, EveryCallFailingLeavesTheOldRecordOrTheWholeNewOne) {
  const Bytes before = ImageOf(RecordOnDisk());
  const Bytes after = ImageOf(RecordToSave());
  const std::vector<FileCall> calls = CallsOfACleanSave();
  const auto rename = std::find(calls.begin(), calls.end(), FileCall::Rename);
  ASSERT_NE(rename, calls.end());
  const auto renameIndex = static_cast<std::size_t>(rename - calls.begin());

  for (std::size_t index = 0; index < calls.size(); ++index) {
    for (const int error : ErrorsOf(calls[index])) {
      SCOPED_TRACE("call " + std::to_string(index) + " (" + std::string(NameOf(calls[index])) + ") fails: " +
                   ErrorName(error));
      ScratchDir dir;
      WriteBytes(dir.SettingsFile(), before);
      StartPlan({{{index, error}}, {}});
      const int code = SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls());

      if (index <= renameIndex) {
        EXPECT_EQ(code, CodeFor(error));
        EXPECT_EQ(ReadBytes(dir.SettingsFile()), before);
      } else {
        // Once the rename is done the new record stands; a failure to make
        // the rename itself durable may still be reported.
        EXPECT_TRUE(code == 0 || code == CodeFor(error)) << code;
        EXPECT_EQ(ReadBytes(dir.SettingsFile()), after);
      }
      EXPECT_EQ(dir.Names(), kOnlyTheSettingsFile);
      if (code != 0) {
        EXPECT_EQ(DescribeRuntimeError(code).rfind("Runtime error " + std::to_string(code) + ": ", 0), 0u)
            << DescribeRuntimeError(code);
      }

      // The program comes back up on what the disk holds and saves again.
      const LoadResult loaded = LoadSettings(dir.Path());
      EXPECT_EQ(loaded.errorCode, 0);
      EXPECT_EQ(ImageOf(loaded.settings), ReadBytes(dir.SettingsFile()));
      EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave()), 0);
      EXPECT_EQ(ReadBytes(dir.SettingsFile()), after);
    }
  }
}

TEST(SaveFaults, WithoutAnEarlierFileAFailedSaveLeavesNoFileAtAll) {
  const std::vector<FileCall> calls = CallsOfACleanSave();
  const auto rename = std::find(calls.begin(), calls.end(), FileCall::Rename);
  for (auto call = calls.begin(); call <= rename; ++call) {
    const auto index = static_cast<std::size_t>(call - calls.begin());
    SCOPED_TRACE("call " + std::to_string(index) + " (" + std::string(NameOf(*call)) + ") fails");
    ScratchDir dir;
    StartPlan({{{index, ErrorsOf(*call).front()}}, {}});
    EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls()), CodeFor(ErrorsOf(*call).front()));
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_EQ(LoadSettings(dir.Path()).errorCode, 0);
  }
}

TEST(SaveFaults, ATemporaryThatCannotBeRemovedDoesNotBlockTheNextSave) {
  const std::vector<FileCall> calls = CallsOfACleanSave();
  const auto write = static_cast<std::size_t>(std::find(calls.begin(), calls.end(), FileCall::Write) - calls.begin());
  ScratchDir dir;
  const Bytes before = ImageOf(RecordOnDisk());
  WriteBytes(dir.SettingsFile(), before);

  // The disk fills up, and the clean-up after it fails too: write, close,
  // then the unlink of the temporary.
  StartPlan({{{write, ENOSPC}, {write + 2, EIO}}, {}});
  const int code = SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls());
  ASSERT_GT(CallsMade().size(), write + 2);
  ASSERT_EQ(CallsMade()[write + 2], FileCall::Unlink);
  EXPECT_EQ(code, ENOSPC);
  EXPECT_EQ(ReadBytes(dir.SettingsFile()), before);
  EXPECT_EQ(dir.Names().size(), 2u);

  EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave()), 0);
  EXPECT_EQ(ReadBytes(dir.SettingsFile()), ImageOf(RecordToSave()));
}

}  // namespace
}  // namespace sorvenna::reliability
