// Every call a save makes, failed in turn with the errors a real disk gives:
// the settings file is the old record or the whole new one, never anything
// else, no temporary file stays behind, and the code handed to the fatal
// error report is the failing call's own. Where the folder takes no new
// file, the old one is written in place instead.

#include <unistd.h>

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
    case FileCall::Rename: return {EACCES, EPERM, EXDEV, EBUSY, ENOSPC, EROFS};
    case FileCall::Lock: return {ENOLCK, EINVAL};
    case FileCall::Truncate: return {EIO, EPERM};
    default: return {EIO};
  }
}

std::string ErrorName(int error) { return error == kHalfTransfer ? "half written" : std::strerror(error); }

std::size_t IndexOf(const std::vector<FileCall>& calls, FileCall call) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// What a save must leave when call `index` fails with `error`.
struct Expected {
  bool newRecord;
  int code;   // the save's code
  bool only;  // whether the code must be exactly that (after the rename it may also be 0)
};

// The one close that counts is that of the file written, the first after
// the write; the others release folders walked through to reach it or the
// old file once replaced, and a failing one changes nothing.
bool ClosesAFolder(const std::vector<FileCall>& calls, std::size_t index) {
  const auto written = calls.begin() + static_cast<std::ptrdiff_t>(IndexOf(calls, FileCall::Write));
  const auto fileClose = static_cast<std::size_t>(std::find(written, calls.end(), FileCall::Close) - calls.begin());
  return calls[index] == FileCall::Close && index != fileClose;
}

// Over an existing file: before the rename the old record stays and the
// failing call's code is reported, except where the folder refuses the new
// file (its create or its rename) or the disk has no room for it (up to its
// flush), which writes the old file in place, and the lock, which a file
// system without locks does without.
Expected OfReplace(const std::vector<FileCall>& calls, std::size_t index, int error) {
  const std::size_t rename = IndexOf(calls, FileCall::Rename);
  const std::size_t createTemporary = IndexOf(calls, FileCall::Lock) - 1;
  const bool noRoom = error == ENOSPC || error == EDQUOT;
  const bool folderRefuses = error == EACCES || error == EPERM || error == EROFS || error == EBUSY || noRoom;
  const bool copyOnTheWay = index > createTemporary && index < rename && calls[index] != FileCall::Close;
  if (calls[index] == FileCall::Lock || ClosesAFolder(calls, index)) return {true, 0, true};
  if ((index == createTemporary || index == rename) && folderRefuses) return {true, 0, true};
  if (copyOnTheWay && noRoom) return {true, 0, true};
  if (calls[index] == FileCall::Write && error == kHalfTransfer) return {true, 0, true};
  if (index <= rename) return {false, error, true};
  return {true, error, false};
}

// In place: nothing reaches the file before the first write; after it the
// new bytes stand, and a later failure is still reported.
Expected OfInPlace(const std::vector<FileCall>& calls, std::size_t index, int error) {
  const std::size_t write = IndexOf(calls, FileCall::Write);
  if (ClosesAFolder(calls, index)) return {true, 0, true};
  if (calls[index] == FileCall::Write && error == kHalfTransfer) return {true, 0, true};
  return {index > write, error, true};
}

// The calls of one save that goes through, replacing an existing file.
std::vector<FileCall> CallsOfACleanSave(const ScratchDir& dir) {
  WriteBytes(dir.SettingsFile(), ImageOf(RecordOnDisk()));
  StartPlan({});
  EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls()).code, 0);
  return CallsMade();
}

class SaveFaults : public testing::Test {
 protected:
  // Fails every call of a clean save in turn with each of its errors and
  // checks the outcome against `expected`; `prepare` sets up the folder.
  template <typename Prepare, typename Expect>
  void FailEachCall(Prepare prepare, Expect expected, const std::vector<std::string>& names) {
    const Bytes before = ImageOf(RecordOnDisk());
    const Bytes after = ImageOf(RecordToSave());
    std::vector<FileCall> calls;
    {
      ScratchDir dir;
      prepare(dir);
      calls = CallsOfACleanSave(dir);
    }
    ASSERT_FALSE(calls.empty());
    for (std::size_t index = 0; index < calls.size(); ++index) {
      for (const int error : ErrorsOf(calls[index])) {
        SCOPED_TRACE("call " + std::to_string(index) + " (" + std::string(NameOf(calls[index])) +
                     ") fails: " + ErrorName(error));
        ScratchDir dir;
        prepare(dir);
        WriteBytes(dir.SettingsFile(), before);
        StartPlan({{{index, error}}, {}});
        const FileOutcome outcome = SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls());
        const Expected want = expected(calls, index, error);
        const int code = want.code == kHalfTransfer ? kShortWriteCode : want.code;
        if (want.only) {
          EXPECT_EQ(outcome.code, code);
        } else {
          EXPECT_TRUE(outcome.code == 0 || outcome.code == code) << outcome.code;
        }
        EXPECT_EQ(ReadBytes(dir.SettingsFile()), want.newRecord ? after : before);
        EXPECT_EQ(dir.Names(), names);
        if (outcome.code != 0) {
          const std::string report = DescribeRuntimeError(outcome.code, outcome.file);
          EXPECT_EQ(report.rfind("Runtime error " + std::to_string(outcome.code) + ": ", 0), 0u) << report;
          EXPECT_NE(report.find(dir.SettingsFile().string()), std::string::npos) << report;
        }

        // The program comes back up on what the disk holds and saves again.
        const LoadResult loaded = LoadSettings(dir.Path());
        EXPECT_EQ(loaded.errorCode, 0);
        EXPECT_EQ(ImageOf(loaded.settings), ReadBytes(dir.SettingsFile()));
        EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave()).code, 0);
        EXPECT_EQ(ReadBytes(dir.SettingsFile()), after);
      }
    }
  }
};

TEST_F(SaveFaults, EveryCallFailingLeavesTheOldRecordOrTheWholeNewOne) {
  FailEachCall([](const ScratchDir&) {}, OfReplace, kOnlyTheSettingsFile);
}

// A second hard link makes every save an in-place write: a failure before
// its first write leaves the old record, after it the new one.
TEST_F(SaveFaults, EveryCallOfAnInPlaceWriteFailingLeavesTheOldRecordOrTheNewOne) {
  const auto linked = [](const ScratchDir& dir) {
    WriteBytes(dir.SettingsFile(), ImageOf(RecordOnDisk()));
    ASSERT_EQ(link(dir.SettingsFile().c_str(), (dir.Path() / "linked.ini").c_str()), 0);
  };
  FailEachCall(linked, OfInPlace, {"linked.ini", kSettingsFileName});
}

TEST(SaveFaultsWithoutFile, AFailedSaveLeavesNoFileAtAll) {
  std::vector<FileCall> calls;
  {
    ScratchDir dir;
    StartPlan({});
    EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls()).code, 0);
    calls = CallsMade();
  }
  const std::size_t rename = IndexOf(calls, FileCall::Rename);
  ASSERT_LT(rename, calls.size());
  for (std::size_t index = 0; index <= rename; ++index) {
    // A save goes on without the lock, and past a folder's failing close.
    if (calls[index] == FileCall::Lock || calls[index] == FileCall::Close) continue;
    SCOPED_TRACE("call " + std::to_string(index) + " (" + std::string(NameOf(calls[index])) + ") fails");
    ScratchDir dir;
    const int error = ErrorsOf(calls[index]).front();
    StartPlan({{{index, error}}, {}});
    EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls()).code, error);
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_EQ(LoadSettings(dir.Path()).errorCode, 0);
  }
}

TEST(SaveFaultsCleanUp, ATemporaryThatCannotBeRemovedDoesNotBlockTheNextSave) {
  ScratchDir dir;
  const std::vector<FileCall> calls = CallsOfACleanSave(dir);
  const std::size_t write = IndexOf(calls, FileCall::Write);
  const Bytes before = ImageOf(RecordOnDisk());
  WriteBytes(dir.SettingsFile(), before);

  // The disk fails, and the clean-up after it fails too: write, then the
  // unlink of the temporary.
  StartPlan({{{write, EIO}, {write + 1, EIO}}, {}});
  const FileOutcome outcome = SaveSettings(dir.Path(), RecordToSave(), ScriptedCalls());
  ASSERT_GT(CallsMade().size(), write + 1);
  ASSERT_EQ(CallsMade()[write + 1], FileCall::Unlink);
  EXPECT_EQ(outcome.code, EIO);
  EXPECT_EQ(ReadBytes(dir.SettingsFile()), before);
  EXPECT_EQ(dir.Names().size(), 2u);

  // The leftover is stale (no save holds its lock): the next save goes
  // through and removes it.
  EXPECT_EQ(SaveSettings(dir.Path(), RecordToSave()).code, 0);
  EXPECT_EQ(ReadBytes(dir.SettingsFile()), ImageOf(RecordToSave()));
  EXPECT_EQ(dir.Names(), kOnlyTheSettingsFile);
}

}  // namespace
}  // namespace sorvenna::reliability
