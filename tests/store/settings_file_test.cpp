#include "store/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "support/scratch_dir.h"
#include "support/case_name.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// A record no program state would produce: every byte distinct from its
// neighbours, so any byte moved, dropped or rewritten shows.
Bytes PatternImage(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

class TemporaryDirectory : public testing::Test {
 protected:
  fs::path File() const { return scratch_.SettingsFile(); }
  std::vector<fs::path> Entries() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  const ScratchDir scratch_{"sorvenna-store"};
  const fs::path dir_ = scratch_.Path();
};

using LoadSettingsTest = TemporaryDirectory;

TEST_F(LoadSettingsTest, NoFileOrADirectoryOfThatNameGivesTheDefaultRecord) {
  LoadResult loaded = LoadSettings(dir_);
  EXPECT_EQ(loaded.errorCode, 0);
  EXPECT_EQ(ImageOf(loaded.settings), ImageOf(DefaultSettings()));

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
  EXPECT_EQ(ImageOf(loaded.settings), original);
  ASSERT_EQ(SaveSettings(dir_, loaded.settings), 0);
  EXPECT_EQ(ReadBytes(File()), original);
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

TEST_F(LoadSettingsTest, AShortFileStopsWithCode100AndStaysAsItWas) {
  const Bytes original = PatternImage(kSettingsRecordSize - 1, 5);
  WriteBytes(File(), original);
  EXPECT_EQ(LoadSettings(dir_).errorCode, kShortReadCode);
  EXPECT_EQ(ReadBytes(File()), original);

  WriteBytes(File(), {});
  EXPECT_EQ(LoadSettings(dir_).errorCode, kShortReadCode);
  EXPECT_TRUE(ReadBytes(File()).empty());
}

TEST_F(LoadSettingsTest, ALongerFileLoadsItsFirstRecordAndIsCutAtTheNextSave) {
  const Bytes original = PatternImage(kSettingsRecordSize + 300, 9);
  WriteBytes(File(), original);
  const Bytes first(original.begin(), original.begin() + kSettingsRecordSize);

  const LoadResult loaded = LoadSettings(dir_);
  ASSERT_EQ(loaded.errorCode, 0);
  EXPECT_EQ(ImageOf(loaded.settings), first);
  ASSERT_EQ(SaveSettings(dir_, loaded.settings), 0);
  EXPECT_EQ(ReadBytes(File()), first);
}

TEST_F(LoadSettingsTest, AReadOnlyFileIsRefusedWithItsErrorNumber) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root; the refused open is covered by the fault table";
  const Bytes original = PatternImage(kSettingsRecordSize, 1);
  WriteBytes(File(), original);
  fs::permissions(File(), fs::perms::owner_read);
  EXPECT_EQ(LoadSettings(dir_).errorCode, EACCES);
  EXPECT_EQ(ReadBytes(File()), original);
}

using SaveSettingsTest = TemporaryDirectory;

TEST_F(SaveSettingsTest, TheDefaultRecordIsWrittenAsItsImage) {
  ASSERT_EQ(SaveSettings(dir_, DefaultSettings()), 0);
  const Bytes written = ReadBytes(File());
  ASSERT_EQ(written.size(), 9575u);
  EXPECT_EQ(written, ImageOf(DefaultSettings()));
  EXPECT_EQ(ImageOf(LoadSettings(dir_).settings), written);
}

TEST_F(SaveSettingsTest, TheNewFileTakesTheModeOf0644LessTheUmask) {
  const mode_t saved = umask(027);
  const int code = SaveSettings(dir_, DefaultSettings());
  umask(saved);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SaveSettingsTest, ALeftoverTemporaryFileIsNeitherUsedNorRemoved) {
  const fs::path leftover = dir_ / ("." + std::string(kSettingsFileName) + "." + std::to_string(getpid()) + ".0");
  WriteBytes(leftover, {1, 2, 3});
  ASSERT_EQ(SaveSettings(dir_, DefaultSettings()), 0);
  EXPECT_EQ(ReadBytes(File()), ImageOf(DefaultSettings()));
  EXPECT_EQ(ReadBytes(leftover), (Bytes{1, 2, 3}));
}

TEST_F(SaveSettingsTest, ASaveRemovesTheTemporariesOfSavesWhoseProcessIsGone) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string stem = "." + std::string(kSettingsFileName) + ".";
  const fs::path gone = dir_ / (stem + std::to_string(child) + ".3");
  const fs::path living = dir_ / (stem + "1.0");  // init never ends
  const fs::path lookalikes[] = {dir_ / (stem + "backup"), dir_ / (stem + std::to_string(child) + ".x"),
                                 dir_ / (stem + std::to_string(child))};
  for (const fs::path& path : {gone, living}) WriteBytes(path, {9});
  for (const fs::path& path : lookalikes) WriteBytes(path, {9});

  ASSERT_EQ(SaveSettings(dir_, DefaultSettings()), 0);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(living));
  for (const fs::path& path : lookalikes) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(SaveSettingsTest, AReadOnlyDirectoryReportsItsCodeAndKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root; the refused create is covered by the fault table";
  const Bytes original = PatternImage(kSettingsRecordSize, 2);
  WriteBytes(File(), original);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(SaveSettings(dir_, DefaultSettings()), EACCES);
  EXPECT_EQ(ReadBytes(File()), original);
}

TEST_F(SaveSettingsTest, ADirectoryInThePlaceOfTheFileIsNotReplaced) {
  fs::create_directory(File());
  EXPECT_EQ(SaveSettings(dir_, DefaultSettings()), EISDIR);
  EXPECT_TRUE(fs::is_directory(File()));
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

TEST(SaveRecordTo, WritesAnyPathAndReportsAMissingDirectory) {
  const ScratchDir scratch("sorvenna-store");
  const fs::path& dir = scratch.Path();
  EXPECT_EQ(SaveRecordTo(dir / "copy.bin", DefaultSettings()), 0);
  EXPECT_EQ(ReadBytes(dir / "copy.bin"), ImageOf(DefaultSettings()));
  EXPECT_EQ(SaveRecordTo(dir / "missing" / "copy.bin", DefaultSettings()), ENOENT);
  const LoadResult back = LoadRecordFrom(dir / "copy.bin", FileAccess::ReadOnly);
  EXPECT_EQ(back.errorCode, 0);
  EXPECT_EQ(ImageOf(back.settings), ImageOf(DefaultSettings()));
  EXPECT_EQ(LoadRecordFrom(dir / "absent.bin", FileAccess::ReadOnly).errorCode, ENOENT);
}

// Fault injection: the real calls, except that the nth call of one kind fails
// with the given error number or, for kShort, moves only half the bytes.
enum class Call { Open, Read, Write, Sync, Close, Rename, Stat };
constexpr int kShort = -1;

struct Fault {
  Call call;
  int nth;
  int error;
};

std::optional<Fault> g_fault;
int g_calls[7];

// True when this call is the one to fail; sets errno for it.
bool Strikes(Call call) {
  const int count = ++g_calls[static_cast<int>(call)];
  if (!g_fault || g_fault->call != call || g_fault->nth != count) return false;
  errno = g_fault->error;
  return true;
}

const FileCalls& FaultyCalls() {
  static const FileCalls calls{
      [](const char* path, int flags, mode_t mode) {
        return Strikes(Call::Open) ? -1 : FileCalls::Real().Open(path, flags, mode);
      },
      [](int fd, void* buffer, std::size_t count) -> ssize_t {
        if (!Strikes(Call::Read)) return FileCalls::Real().Read(fd, buffer, count);
        return g_fault->error == kShort ? FileCalls::Real().Read(fd, buffer, count / 2) : -1;
      },
      [](int fd, const void* buffer, std::size_t count) -> ssize_t {
        if (!Strikes(Call::Write)) return FileCalls::Real().Write(fd, buffer, count);
        return g_fault->error == kShort ? FileCalls::Real().Write(fd, buffer, count / 2) : -1;
      },
      [](int fd) { return Strikes(Call::Sync) ? -1 : FileCalls::Real().Sync(fd); },
      [](int fd) {
        // A failing close still releases the descriptor, as on Linux.
        const bool strikes = Strikes(Call::Close);
        const int result = FileCalls::Real().Close(fd);
        if (strikes) errno = g_fault->error;
        return strikes ? -1 : result;
      },
      [](const char* from, const char* to) { return Strikes(Call::Rename) ? -1 : FileCalls::Real().Rename(from, to); },
      FileCalls::Real().Unlink,
      [](int fd, struct stat* info) { return Strikes(Call::Stat) ? -1 : FileCalls::Real().Stat(fd, info); },
  };
  return calls;
}

struct FaultCase {
  const char* what;
  Fault fault;
  int code;
  bool replaced;  // whether the new record stands in the file afterwards
};

std::string FaultName(const testing::TestParamInfo<FaultCase>& param) { return TestNameOf(param.param.what); }

class SaveFaults : public TemporaryDirectory, public testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaults, LeaveTheOldFileOrTheWholeNewOneAndNoTemporaryFile) {
  const Bytes original = PatternImage(kSettingsRecordSize, 11);
  WriteBytes(File(), original);
  g_fault = GetParam().fault;
  std::fill(std::begin(g_calls), std::end(g_calls), 0);
  const int code = SaveSettings(dir_, DefaultSettings(), FaultyCalls());
  g_fault.reset();

  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(ReadBytes(File()), GetParam().replaced ? ImageOf(DefaultSettings()) : original);
  EXPECT_EQ(Entries(), std::vector<fs::path>{kSettingsFileName});
}

// The calls of one save in order: open temporary (open 1), write, sync 1,
// close 1, rename, open directory (open 2), sync 2, close 2.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaults,
    testing::Values(FaultCase{"create refused", {Call::Open, 1, EACCES}, EACCES, false},
                    FaultCase{"no room to create", {Call::Open, 1, ENOSPC}, ENOSPC, false},
                    FaultCase{"disk full", {Call::Write, 1, ENOSPC}, ENOSPC, false},
                    FaultCase{"write error", {Call::Write, 1, EIO}, EIO, false},
                    FaultCase{"short write", {Call::Write, 1, kShort}, kShortWriteCode, false},
                    FaultCase{"interrupted write", {Call::Write, 1, EINTR}, 0, true},
                    FaultCase{"sync error", {Call::Sync, 1, EIO}, EIO, false},
                    FaultCase{"close error", {Call::Close, 1, EIO}, EIO, false},
                    FaultCase{"rename refused", {Call::Rename, 1, EACCES}, EACCES, false},
                    FaultCase{"rename across devices", {Call::Rename, 1, EXDEV}, EXDEV, false},
                    FaultCase{"directory not readable", {Call::Open, 2, EACCES}, 0, true},
                    FaultCase{"directory sync unsupported", {Call::Sync, 2, EINVAL}, 0, true},
                    FaultCase{"directory sync error", {Call::Sync, 2, EIO}, EIO, true}),
    FaultName);

class LoadFaults : public TemporaryDirectory, public testing::WithParamInterface<FaultCase> {};

TEST_P(LoadFaults, ReportTheCodeAndLeaveTheFileUntouched) {
  const Bytes original = PatternImage(kSettingsRecordSize, 13);
  WriteBytes(File(), original);
  g_fault = GetParam().fault;
  std::fill(std::begin(g_calls), std::end(g_calls), 0);
  const LoadResult loaded = LoadSettings(dir_, FaultyCalls());
  g_fault.reset();

  EXPECT_EQ(loaded.errorCode, GetParam().code);
  EXPECT_EQ(ImageOf(loaded.settings), GetParam().code == 0 ? original : ImageOf(DefaultSettings()));
  EXPECT_EQ(ReadBytes(File()), original);
}

INSTANTIATE_TEST_SUITE_P(Faults, LoadFaults,
                         testing::Values(FaultCase{"read only file", {Call::Open, 1, EACCES}, EACCES, false},
                                         FaultCase{"file locked", {Call::Open, 1, ETXTBSY}, ETXTBSY, false},
                                         FaultCase{"stat error", {Call::Stat, 1, EIO}, EIO, false},
                                         FaultCase{"read error", {Call::Read, 1, EIO}, EIO, false},
                                         FaultCase{"interrupted read", {Call::Read, 1, EINTR}, 0, false},
                                         FaultCase{"read in pieces", {Call::Read, 1, kShort}, 0, false},
                                         FaultCase{"close error", {Call::Close, 1, EIO}, EIO, false}),
                         FaultName);

TEST(CurrentStartDir, IsTheWholeCurrentDirectoryHoweverLong) {
  const ScratchDir scratch("sorvenna-store");
  const fs::path deep = scratch.Path() / std::string(70, 'd') / "settings";
  fs::create_directories(deep);
  const fs::path saved = fs::current_path();
  fs::current_path(deep);
  const fs::path startDir = CurrentStartDir();
  fs::current_path(saved);
  EXPECT_EQ(startDir, deep);
  EXPECT_GT(startDir.string().size(), 64u);
}

TEST(DescribeRuntimeError, NamesTheCodeAndItsCause) {
  EXPECT_EQ(DescribeRuntimeError(100), "Runtime error 100: the settings file is shorter than 9575 bytes");
  EXPECT_EQ(DescribeRuntimeError(101), "Runtime error 101: the settings file could not be written in full");
  EXPECT_EQ(DescribeRuntimeError(EACCES), "Runtime error 13: Permission denied (sorvenna.ini)");
  EXPECT_EQ(DescribeRuntimeError(ENOSPC), "Runtime error 28: No space left on device (sorvenna.ini)");
}

}  // namespace
}  // namespace sorvenna
