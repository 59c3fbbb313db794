/*
 * Tests loading and saving the settings record on a real file system, in a scratch directory of
 * its own for each test that needs one. The plain tests compare whole file images and directory
 * listings, so a changed byte or a leftover temporary shows. The fault tests pass in a table of
 * file calls that fails one chosen call, steered by the globals g_fault and g_calls. Those have to
 * be set and cleared around each load or save. Saves normally go through a temporary and a rename,
 * with an in-place write where the folder or the free space doesn't allow that.
 */
#include "store/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// A record no program state would produce: every byte distinct from its
// neighbours, so any byte moved, dropped or rewritten shows.
Bytes PatternImage(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  // The step of 7 makes neighbours differ, and being odd it runs through all 256 byte values
  // before repeating. Seed 3 gives 3, 10, 17 and so on.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// directory. The aliases below give the load and save tests separate suite names over this one
// class.
class TemporaryDirectory : public testing::Test {
 protected:
  fs::path File() const { return scratch_.SettingsFile(); }
  // Lists bare names, including those that begin with a dot, so temporaries of a save appear too.
  // The order is unspecified, which does no harm where one entry is expected.
  std::vector<fs::path> Entries() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  // Has to be declared before dir_, which is initialised from it.
  const ScratchDir scratch_{"sorvenna-store"};
  const fs::path dir_ = scratch_.Path();
};

using LoadSettingsTest = TemporaryDirectory;

TEST_F(LoadSettingsTest, NoFileOrADirectoryOfThatNameGivesTheDefaultRecord) {
  LoadResult loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.errorCode, 0);
  EXPECT_EQ(ImageOf(loaded.settings), ImageOf(DefaultSettings()));

  // A directory at the name loads like an absent file, with code 0 and the defaults. Saving over
  // it is different and gives EISDIR.
  fs::create_directory(File());
  loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.errorCode, 0);
  EXPECT_EQ(ImageOf(loaded.settings), ImageOf(DefaultSettings()));
  EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(LoadSettingsTest, AFullRecordComesBackByteForByteAfterLoadAndSave) {
  const Bytes original = PatternImage(kSettingsRecordSize, 3);
  WriteBytes(File(), original);

  const LoadResult loaded = LoadSettings(dir_);
  ASSERT_EQ(loaded.errorCode, 0);
  // The pattern is no sensible record, yet it comes back unchanged: loading doesn't apply the
  // index corrections.
  EXPECT_EQ(ImageOf(loaded.settings), original);
  ASSERT_EQ(SaveSettings(dir_, loaded.settings).code, 0);
  EXPECT_EQ(ReadBytes(File()), original);
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

TEST_F(LoadSettingsTest, AShortFileStopsWithCode100AndStaysAsItWas) {
  // One byte less than a record is already too short; there is no partial load.
  const Bytes original = PatternImage(kSettingsRecordSize - 1, 5);
  WriteBytes(File(), original);
  EXPECT_EQ(LoadSettings(dir_).errorCode, kShortReadCode);
  EXPECT_EQ(ReadBytes(File()), original);

  // An empty file counts as a short one, not as a missing one, so it gives the error and not the
  // defaults with code 0.
  WriteBytes(File(), {});
  EXPECT_EQ(LoadSettings(dir_).errorCode, kShortReadCode);
  EXPECT_TRUE(ReadBytes(File()).empty());
}

TEST_F(LoadSettingsTest, ALongerFileLoadsItsFirstRecordAndIsCutAtTheNextSave) {
  const Bytes original = PatternImage(kSettingsRecordSize + 300, 9);
  WriteBytes(File(), original);
  // The 300 bytes behind the record are ignored on load and are gone after the save, which leaves
  // a file of exactly one record.
  const Bytes first(original.begin(), original.begin() + kSettingsRecordSize);

  const LoadResult loaded = LoadSettings(dir_);
  ASSERT_EQ(loaded.errorCode, 0);
  EXPECT_EQ(ImageOf(loaded.settings), first);
  ASSERT_EQ(SaveSettings(dir_, loaded.settings).code, 0);
  EXPECT_EQ(ReadBytes(File()), first);
}

using SaveSettingsTest = TemporaryDirectory;

TEST_F(SaveSettingsTest, TheDefaultRecordIsWrittenAsItsImage) {
  ASSERT_EQ(SaveSettings(dir_, DefaultSettings()).code, 0);
  const Bytes written = ReadBytes(File());
  // Written as a number on purpose: a change in the record's layout would alter both sides of the
  // image comparison alike, but not this size.
  ASSERT_EQ(written.size(), 9575u);
  EXPECT_EQ(written, ImageOf(DefaultSettings()));
  EXPECT_EQ(ImageOf(LoadSettings(dir_).settings), written);
}

TEST_F(SaveSettingsTest, TheNewFileTakesTheModeOf0644LessTheUmask) {
  // With umask 027 the mode 0644 becomes 0640: owner read and write, group read, nothing for
  // others.
  const mode_t saved = umask(027);
  const int code = SaveSettings(dir_, DefaultSettings()).code;
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(saved);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Temporaries are told stale by their lock, not by a process id: in a PID
// namespace every start of the program has the same one.
TEST_F(SaveSettingsTest, ASaveRemovesTheTemporariesNoSaveHoldsAndKeepsTheLockedOnes) {
  // Two endings after this stem are expected to be cleared: sixteen lower-case hexadecimal digits,
  // and two decimal numbers joined by a dot. The lookalikes each miss both forms, for example by
  // capital letters or a missing second number, and have to survive.
  const std::string stem = "." + std::string(kSettingsFileName) + ".";
  const fs::path killed = dir_ / (stem + "0123456789abcdef");
  const fs::path earlierVersion = dir_ / (stem + std::to_string(getpid()) + ".3");
  const fs::path busy = dir_ / (stem + "fedcba9876543210");
  const fs::path lookalikes[] = {dir_ / (stem + "backup"), dir_ / (stem + "12.x"), dir_ / (stem + "12"),
                                 dir_ / (stem + "0123456789ABCDEF")};
  for (const fs::path& path : {killed, earlierVersion, busy}) WriteBytes(path, {9});
  for (const fs::path& path : lookalikes) WriteBytes(path, {9});
  // Another save still writing its temporary holds the lock on it.
  const int held = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // flock ties the lock to this open file description, so a save in the same process that opens
  // the file anew still finds it locked.
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ASSERT_EQ(SaveSettings(dir_, DefaultSettings()).code, 0);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(earlierVersion));
  EXPECT_TRUE(fs::exists(busy));
  for (const fs::path& path : lookalikes) EXPECT_TRUE(fs::exists(path)) << path;

  // Closing the only descriptor drops the lock, and the next save may then remove the file.
  close(held);
  ASSERT_EQ(SaveSettings(dir_, DefaultSettings()).code, 0);
  EXPECT_FALSE(fs::exists(busy));
}

TEST_F(SaveSettingsTest, AHundredLeftoversOfTheSameProcessIdDoNotStopASave) {
  const std::string stem = "." + std::string(kSettingsFileName) + "." + std::to_string(getpid()) + ".";
  // The names run from 0 to 99 behind this process's own id, so a save that picked its temporary's
  // name by counting up from there would keep meeting taken names.
  for (int n = 0; n < 100; ++n) WriteBytes(dir_ / (stem + std::to_string(n)), {1});
  EXPECT_EQ(SaveSettings(dir_, DefaultSettings()).code, 0);
  EXPECT_EQ(ReadBytes(File()), ImageOf(DefaultSettings()));
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

TEST_F(SaveSettingsTest, ADirectoryInThePlaceOfTheFileIsNotReplaced) {
  fs::create_directory(File());
  // The code is reported and the directory stays, with no temporary left beside it.
  EXPECT_EQ(SaveSettings(dir_, DefaultSettings()).code, EISDIR);
  EXPECT_TRUE(fs::is_directory(File()));
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

TEST(SaveRecordTo, WritesAnyPathAndReportsAMissingDirectory) {
  const ScratchDir scratch("sorvenna-store");
  const fs::path& dir = scratch.Path();
  EXPECT_EQ(SaveRecordTo(dir / "copy.bin", DefaultSettings()).code, 0);
  EXPECT_EQ(ReadBytes(dir / "copy.bin"), ImageOf(DefaultSettings()));
  const FileOutcome missing = SaveRecordTo(dir / "missing" / "copy.bin", DefaultSettings());
  EXPECT_EQ(missing.code, ENOENT);
  // The outcome names the path the caller asked for, not that of a temporary.
  EXPECT_EQ(missing.file, dir / "missing" / "copy.bin");
  const LoadResult back = LoadRecordFrom(dir / "copy.bin", FileAccess::ReadOnly);
  EXPECT_EQ(back.errorCode, 0);
  EXPECT_EQ(ImageOf(back.settings), ImageOf(DefaultSettings()));
  // Given an explicit path, a missing file is an error; LoadSettings turns the same situation into
  // the default record.
  EXPECT_EQ(LoadRecordFrom(dir / "absent.bin", FileAccess::ReadOnly).errorCode, ENOENT);
}

// Fault injection: the real calls, except that the nth call of one kind fails
// with the given error number or, for kShort, moves only half the bytes; for
// kShortThenFull the nth write moves half and the next one finds the disk full.
// Opens are told apart by what they open; the folders walked to reach the
// file and their closes are not counted (the reliability tests fail those).
enum class Call { Open, Create, ReadFolder, WalkFolder, Read, Write, Sync, Close, Rename, Stat, Count };
// Both markers are negative, so they can't be mistaken for an errno value, which is positive.
constexpr int kShort = -1;
constexpr int kShortThenFull = -2;

struct Fault {
  Call call;
  // Counts from 1 within the calls of the chosen kind.
  int nth;
  int error;
};

// The lambdas in FaultyCalls capture nothing, so the planned fault and the counters reach them
// through these globals. While it is empty, calls are counted but none fails.
std::optional<Fault> g_fault;
int g_calls[static_cast<int>(Call::Count)];

// True when this call is the one to fail; sets errno for it.
bool Strikes(Call call) {
  // Counted before any test, so calls that pass also move the number on. A retry after a failed
  // first call is number 2 and goes through.
  const int count = ++g_calls[static_cast<int>(call)];
  if (!g_fault || g_fault->call != call) return false;
  // With nth 1, write 1 falls through to the test below and is halved, and write 2 ends here with
  // ENOSPC.
  if (g_fault->error == kShortThenFull && count == g_fault->nth + 1) {
    errno = ENOSPC;
    return true;
  }
  if (g_fault->nth != count) return false;
  errno = g_fault->error;
  return true;
}

// Valid only directly after Strikes has returned true: it reads g_fault unchecked and uses the
// errno set there to tell the halved write from the one that finds the disk full.
bool Halves() { return g_fault->error == kShort || (g_fault->error == kShortThenFull && errno != ENOSPC); }

const FileCalls& FaultyCalls() {
  static const FileCalls calls = [] {
    // Starts from the real table, so a call that isn't replaced below keeps its normal behaviour.
    FileCalls faulty = FileCalls::Real();
    faulty.OpenAt = [](int folder, const char* name, int flags, mode_t mode) {
      // The order of the tests decides the kind: an open with both O_PATH and O_DIRECTORY is a
      // folder walk and mustn't count as reading the folder.
      const Call kind = (flags & O_CREAT) != 0       ? Call::Create
                        : (flags & O_PATH) != 0      ? Call::WalkFolder
                        : (flags & O_DIRECTORY) != 0 ? Call::ReadFolder
                                                     : Call::Open;
      return Strikes(kind) ? -1 : FileCalls::Real().OpenAt(folder, name, flags, mode);
    };
    faulty.Read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
      if (!Strikes(Call::Read)) return FileCalls::Real().Read(fd, buffer, count);
      // A halved call really moves its bytes: a request for 9575 transfers at most 4787, and the
      // caller has to continue from there.
      return Halves() ? FileCalls::Real().Read(fd, buffer, count / 2) : -1;
    };
    faulty.Write = [](int fd, const void* buffer, std::size_t count) -> ssize_t {
      if (!Strikes(Call::Write)) return FileCalls::Real().Write(fd, buffer, count);
      return Halves() ? FileCalls::Real().Write(fd, buffer, count / 2) : -1;
    };
    faulty.Sync = [](int fd) { return Strikes(Call::Sync) ? -1 : FileCalls::Real().Sync(fd); };
    faulty.Close = [](int fd) {
      // A failing close still releases the descriptor, as on Linux.
      struct stat info {};
      // The descriptor has to be examined while it is still open. The real Stat keeps this out of
      // the Stat count, and S_ISREG comes before Strikes so that closing a folder isn't counted as
      // a Close.
      const bool strikes = FileCalls::Real().Stat(fd, &info) == 0 && S_ISREG(info.st_mode) && Strikes(Call::Close);
      const int result = FileCalls::Real().Close(fd);
      // Set again because the real close in between may have changed errno.
      if (strikes) errno = g_fault->error;
      return strikes ? -1 : result;
    };
    faulty.RenameAt = [](int folder, const char* from, const char* to) {
      // On a strike the real rename isn't made, so the old file still stands under its name.
      return Strikes(Call::Rename) ? -1 : FileCalls::Real().RenameAt(folder, from, to);
    };
    faulty.Stat = [](int fd, struct stat* info) { return Strikes(Call::Stat) ? -1 : FileCalls::Real().Stat(fd, info); };
    return faulty;
  }();
  return calls;
}

struct FaultCase {
  const char* what;
  Fault fault;
  // The code expected from the load or save; 0 where it is to recover, by a retry or another way
  // of writing.
  int code;
  bool replaced;  // whether the new record stands in the file afterwards
};

std::string FaultName(const testing::TestParamInfo<FaultCase>& param) { return TestNameOf(param.param.what); }

// Takes the parameter through WithParamInterface because TemporaryDirectory already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class SaveFaults : public TemporaryDirectory, public testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaults, LeaveTheOldFileOrTheWholeNewOneAndNoTemporaryFile) {
  const Bytes original = PatternImage(kSettingsRecordSize, 11);
  WriteBytes(File(), original);
  g_fault = GetParam().fault;
  // The nth call is meant within this one save, so counts left by an earlier test have to go.
  std::fill(std::begin(g_calls), std::end(g_calls), 0);
  const int code = SaveSettings(dir_, DefaultSettings(), FaultyCalls()).code;
  // Disarmed before the checks, so the fault can't outlast this test.
  g_fault.reset();

  EXPECT_EQ(code, GetParam().code);
  // The file is one whole image or the other, never a mixture. A failing first sync comes before
  // the rename, so the original stays. A failing close comes after it, so EIO is reported although
  // the new record is in place. A rename refused with EPERM ends in the in-place write, with code
  // 0.
  EXPECT_EQ(ReadBytes(File()), GetParam().replaced ? ImageOf(DefaultSettings()) : original);
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

// The calls of one save over an existing file in order: open of the old
// file for writing (open 1), its fstat (stat 1), create of the temporary
// (create 1), its fstat (stat 2), write, sync 1, rename, close 1 (the
// temporary), open of the folder (read folder 1), sync 2.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaults,
    testing::Values(FaultCase{"old file not writable", {Call::Open, 1, EACCES}, EACCES, false},
                    FaultCase{"create refused", {Call::Create, 1, EACCES}, 0, true},
                    FaultCase{"create on a read only disk", {Call::Create, 1, EROFS}, 0, true},
                    FaultCase{"no room to create", {Call::Create, 1, ENOSPC}, 0, true},
                    FaultCase{"interrupted create", {Call::Create, 1, EINTR}, 0, true},
                    FaultCase{"disk full", {Call::Write, 1, ENOSPC}, 0, true},
                    FaultCase{"quota full", {Call::Write, 1, EDQUOT}, 0, true},
                    FaultCase{"write error", {Call::Write, 1, EIO}, EIO, false},
                    // Only the folder's refusals and a disk without room for a
                    // copy lead to the in-place write.
                    FaultCase{"write refused", {Call::Write, 1, EACCES}, EACCES, false},
                    FaultCase{"sync on a read only disk", {Call::Sync, 1, EROFS}, EROFS, false},
                    FaultCase{"short write", {Call::Write, 1, kShort}, 0, true},
                    FaultCase{"short write then disk full", {Call::Write, 1, kShortThenFull}, 0, true},
                    FaultCase{"interrupted write", {Call::Write, 1, EINTR}, 0, true},
                    FaultCase{"sync error", {Call::Sync, 1, EIO}, EIO, false},
                    FaultCase{"rename refused", {Call::Rename, 1, EACCES}, 0, true},
                    FaultCase{"rename in a sticky folder", {Call::Rename, 1, EPERM}, 0, true},
                    FaultCase{"rename over a file mounted at the name", {Call::Rename, 1, EBUSY}, 0, true},
                    FaultCase{"rename across devices", {Call::Rename, 1, EXDEV}, EXDEV, false},
                    FaultCase{"close error", {Call::Close, 1, EIO}, EIO, true},
                    FaultCase{"interrupted close", {Call::Close, 1, EINTR}, 0, true},
                    FaultCase{"directory not readable", {Call::ReadFolder, 1, EACCES}, 0, true},
                    FaultCase{"directory sync unsupported", {Call::Sync, 2, EINVAL}, 0, true},
                    FaultCase{"directory sync error", {Call::Sync, 2, EIO}, EIO, true}),
    FaultName);

class LoadFaults : public TemporaryDirectory, public testing::WithParamInterface<FaultCase> {};

// The replaced member of the cases isn't read here, since no load may change the file.
TEST_P(LoadFaults, ReportTheCodeAndLeaveTheFileUntouched) {
  const Bytes original = PatternImage(kSettingsRecordSize, 13);
  WriteBytes(File(), original);
  g_fault = GetParam().fault;
  std::fill(std::begin(g_calls), std::end(g_calls), 0);
  const LoadResult loaded = LoadSettings(dir_, FileAccess::ReadWrite, FaultyCalls());
  g_fault.reset();

  EXPECT_EQ(loaded.errorCode, GetParam().code);
  // After an error the result holds the default record, not the part that was read. That includes
  // a failing close, when the whole record had already come in.
  EXPECT_EQ(ImageOf(loaded.settings), GetParam().code == 0 ? original : ImageOf(DefaultSettings()));
  EXPECT_EQ(ReadBytes(File()), original);
}

// The interrupted calls expect code 0 and the full record, and so does the read in pieces, where
// the first read returns half of what was asked and the load has to go on reading.
INSTANTIATE_TEST_SUITE_P(Faults, LoadFaults,
                         testing::Values(FaultCase{"read only file", {Call::Open, 1, EACCES}, EACCES, false},
                                         FaultCase{"file locked", {Call::Open, 1, ETXTBSY}, ETXTBSY, false},
                                         FaultCase{"interrupted open", {Call::Open, 1, EINTR}, 0, false},
                                         FaultCase{"stat error", {Call::Stat, 1, EIO}, EIO, false},
                                         FaultCase{"read error", {Call::Read, 1, EIO}, EIO, false},
                                         FaultCase{"interrupted read", {Call::Read, 1, EINTR}, 0, false},
                                         FaultCase{"read in pieces", {Call::Read, 1, kShort}, 0, false},
                                         FaultCase{"close error", {Call::Close, 1, EIO}, EIO, false},
                                         FaultCase{"interrupted close", {Call::Close, 1, EINTR}, 0, false}),
                         FaultName);

TEST(CurrentStartDir, IsTheWholeCurrentDirectoryHoweverLong) {
  const ScratchDir scratch("sorvenna-store");
  // The 70-character folder name alone takes the path past 64 characters, which the last check
  // confirms.
  const fs::path deep = scratch.Path() / std::string(70, 'd') / "settings";
  fs::create_directories(deep);
  const fs::path saved = fs::current_path();
  fs::current_path(deep);
  const fs::path startDir = CurrentStartDir();
  // The current directory is shared by the whole process. It is restored before the checks and
  // before scratch goes out of scope, so later tests don't start inside this folder.
  fs::current_path(saved);
  // Equality of fs::path compares the text, not the directory it leads to, so a different spelling
  // of the same place would fail.
  EXPECT_EQ(startDir, deep);
  EXPECT_GT(startDir.string().size(), 64u);
}

TEST(DescribeRuntimeError, NamesTheCodeTheReasonAndTheWholePath) {
  const fs::path file = "/srv/lab/methods.ini";
  // 100, 101 and 102 have wordings of their own; the other codes tried here are errno values and
  // carry the system's message.
  EXPECT_EQ(DescribeRuntimeError(100, file),
            "Runtime error 100: /srv/lab/methods.ini: shorter than a settings record (9575 bytes)");
  EXPECT_EQ(DescribeRuntimeError(101, file), "Runtime error 101: /srv/lab/methods.ini: could not be written in full");
  EXPECT_EQ(DescribeRuntimeError(102, file),
            "Runtime error 102: /srv/lab/methods.ini: not a regular file (a FIFO, a device or a socket), left as it "
            "is");
  // The expected number is the Linux value of EACCES, as 28 below is that of ENOSPC.
  EXPECT_EQ(DescribeRuntimeError(EACCES, file), "Runtime error 13: /srv/lab/methods.ini: Permission denied");
  EXPECT_EQ(DescribeRuntimeError(ENOSPC, file), "Runtime error 28: /srv/lab/methods.ini: No space left on device");
}

}  // namespace
}  // namespace sorvenna
