// The built program on a settings file others can reach: a group member
// swapping the lab's record for a link while the window runs, and a second
// start on a file a window already holds.
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>

#include "store/exit_status.h"
#include "store/settings_file.h"
#include "support/child_run.h"
#include "support/program_process.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// Drives the built program as separate processes and judges it by its exit code, its lines on
// standard error and the files it leaves. In one test a second user of the same group replaces the
// record with a link once the program has read it, and SIGTERM then makes the program save. The
// other starts a rival on a held file, kills the holder and starts again. Steps are ordered by
// waiting for events, not by fixed delays.
const Bytes kProfile = {'P', 'S', '1', '=', '$', ' ', '\n'};

fs::path PathOf(const QTemporaryDir& dir) { return dir.path().toStdString(); }

// Starts the program as `user` (with a umask of 002, as a group works).
void RunAs(QProcess& program, const Identity& user) {
  // Runs in the child between fork and exec, after RunAs has returned, hence the copy of user.
  program.setChildProcessModifier([user] {
    umask(002);
    // Groups go first: once the user id is no longer root's, the process may not change them.
    // Setting real, effective and saved ids together leaves no way back.
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0) {
      _exit(125);
    }
  });
}

// Blocks until the file watched is closed by someone who opened it (the
// load), or 30 s have passed; true when it was.
bool WaitForClose(int watch) {
  pollfd ready{watch, POLLIN, 0};
  if (poll(&ready, 1, 30000) != 1) return false;
  alignas(inotify_event) char events[4096];
  return read(watch, events, sizeof events) > 0;
}

void EndWithSigterm(QProcess& program) {
  // Until the program has its handler, SIGTERM would kill it outright instead of starting its
  // orderly end.
  ASSERT_TRUE(WaitUntilCatches(program, SIGTERM));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(30000));
}

TEST(SettingsProgram, ARecordSwappedForALinkWhileTheWindowRunsGoesToANewFileAtSigterm) {
  const std::string why = WhyNoOtherUserReaches(SORVENNA_BINARY);
  if (!why.empty()) GTEST_SKIP() << why;
  const gid_t lab = UnusedGid(65000);
  const Identity alice{UnusedUid(65001), UnusedGid(lab + 1), {lab}};
  const Identity mallory{UnusedUid(alice.uid + 1), UnusedGid(alice.gid + 1), {lab}};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // QTemporaryDir makes its folder for the owner alone; the two users must be able to pass through
  // it.
  ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
  const fs::path home = PathOf(dir) / "alice";
  const fs::path shared = PathOf(dir) / "shared";
  fs::create_directories(home);
  fs::create_directories(shared);
  ASSERT_EQ(chown(home.c_str(), alice.uid, alice.gid), 0);
  // Keeps the second user out, so .profile could change only by the program writing through the
  // link.
  ASSERT_EQ(chmod(home.c_str(), 0700), 0);
  WriteBytes(home / ".profile", kProfile);
  ASSERT_EQ(chown((home / ".profile").c_str(), alice.uid, alice.gid), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, lab), 0);
  // Group write on the folder lets a member unlink a record another user owns; the leading 2 gives
  // new entries the lab group.
  ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
  const fs::path record = shared / kSettingsFileName;
  WriteBytes(record, ImageOf(DefaultSettings()));
  ASSERT_EQ(chown(record.c_str(), alice.uid, lab), 0);
  ASSERT_EQ(chmod(record.c_str(), 0664), 0);

  const int watch = inotify_init1(IN_CLOEXEC);
  // Watched before the start, so a quick load cannot be missed, and after the test's own writing,
  // so that does not count as one.
  ASSERT_GE(inotify_add_watch(watch, record.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
  QProcess program;
  PrepareOffscreen(program, QString::fromStdString(shared.string()));
  RunAs(program, alice);
  program.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(program.waitForStarted(30000));
  const bool loaded = WaitForClose(watch);
  // Closed before the assertion, which may leave the test.
  close(watch);
  ASSERT_TRUE(loaded) << "the window never read the record";
  const int swapped = RunInChild(
      [&] {
        return unlink(record.c_str()) == 0 && symlink((home / ".profile").c_str(), record.c_str()) == 0 ? 0 : errno;
      },
      mallory);
  ASSERT_EQ(swapped, 0);
  EndWithSigterm(program);

  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(ReadBytes(home / ".profile"), kProfile);
  EXPECT_TRUE(fs::is_symlink(record));
  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (entry.path().filename().string().rfind("sorvenna.ini.saved-", 0) == 0) saved.push_back(entry.path());
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(ReadBytes(saved.front()), ImageOf(DefaultSettings()));
  struct stat info {};
  ASSERT_EQ(lstat(saved.front().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, alice.uid);
  // A umask of 002 takes no rights from the group, so 0600 shows that the program itself asks for
  // the narrower mode.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const QStringList lines = ProgramLines(program.readAllStandardError());
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.front().contains(QString::fromStdString(saved.front().string()))) << lines.front().toStdString();
}

// No box can ask here (the offscreen platform): the second start says who
// holds the file and ends with its status; the first one's SIGKILL frees it.
TEST(SettingsProgram, ASecondStartOnTheSameFileNamesTheHolderAndEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteBytes(PathOf(dir) / kSettingsFileName, ImageOf(DefaultSettings()));
  QProcess first;
  PrepareOffscreen(first, dir.path());
  first.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(first.waitForStarted(30000));
  // The second start must find the file held, so the first has to be up by now.
  ASSERT_TRUE(WaitUntilCatches(first, SIGTERM));

  QProcess second;
  PrepareOffscreen(second, dir.path());
  second.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), kExitSettingsInUse);
  const QStringList lines = ProgramLines(second.readAllStandardError());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.front().contains(QStringLiteral("process %1").arg(first.processId())))
      << lines.front().toStdString();
  EXPECT_TRUE(lines.front().contains(dir.filePath("sorvenna.ini"))) << lines.front().toStdString();

  // SIGKILL leaves the program no chance to clean up, so the third start shows that the hold ends
  // with the process.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(30000));
  QProcess third;
  PrepareOffscreen(third, dir.path());
  third.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(third.waitForStarted(30000));
  EndWithSigterm(third);
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_EQ(ReadBytes(PathOf(dir) / kSettingsFileName), ImageOf(DefaultSettings()));
  // Hidden entries are listed too, so a leftover lock or saved file would show.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"sorvenna.ini"});
}

}  // namespace
}  // namespace sorvenna
