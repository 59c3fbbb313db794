// One settings file, one window: the session lock refuses a second program
// on the same file, by whichever route it comes, names the holder, leaves
// the file as it is, and is gone when the holder is, even killed.
#include "store/session_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "store/settings_file.h"
#include "support/child_run.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// Another process holding the lock of a start folder until it is killed:
// RunInChild's child (as the user) under a child of ours, so that our own
// ends of the pipes can be closed at once.
class Holder {
 public:
  Holder(const fs::path& startDir, const std::optional<Identity>& as) {
    int ready[2];
    int hold[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(hold), 0);
    middle_ = fork();
    if (middle_ == 0) {
      close(ready[0]);
      close(hold[1]);
      _exit(RunInChild(
          [&] {
            const SessionLock::Attempt attempt = SessionLock::Take(startDir);
            const pid_t pid = attempt.code == 0 ? getpid() : -attempt.code;
            if (write(ready[1], &pid, sizeof pid) != sizeof pid) return 1;
            char byte = 0;
            return static_cast<int>(read(hold[0], &byte, 1));  // until killed
          },
          as));
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    if (read(ready[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = 0;
    close(ready[0]);
  }
  ~Holder() {
    Kill();
    close(hold_);
  }
  // The holder's pid; not positive: it took no lock (minus the code).
  pid_t Pid() const { return pid_; }
  // SIGKILL: no destructor, no unlock of its own. How it ended.
  int Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    pid_ = 0;
    int status = 0;
    if (middle_ > 0 && waitpid(middle_, &status, 0) == middle_) status_ = WEXITSTATUS(status);
    middle_ = -1;
    return status_;
  }

 private:
  pid_t middle_ = -1;
  int hold_ = -1;
  pid_t pid_ = 0;
  int status_ = -1;
};

// 0 when the lock of `startDir` is refused to a process as `as` naming
// `holder`; 1 when taken; otherwise the attempt's code.
int SecondTake(const fs::path& startDir, pid_t holder, const std::optional<Identity>& as = std::nullopt) {
  return RunInChild(
      [&] {
        const SessionLock::Attempt attempt = SessionLock::Take(startDir);
        if (attempt.code == 0) return 1;
        return attempt.code == kFileInUseCode && attempt.holder == holder ? 0 : attempt.code;
      },
      as);
}

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(SessionLockTest, ASecondProgramIsRefusedWithTheHoldersPidAndTheFileStaysAsItWas) {
  const ScratchDir scratch("sorvenna-lock");
  WriteBytes(scratch.SettingsFile(), ImageOf(DefaultSettings()));
  const struct stat before = StatOf(scratch.SettingsFile());

  std::optional<SessionLock::Attempt> held = SessionLock::Take(scratch.Path());
  ASSERT_EQ(held->code, 0);
  EXPECT_EQ(SecondTake(scratch.Path(), getpid()), 0);
  EXPECT_EQ(ReadBytes(scratch.SettingsFile()), ImageOf(DefaultSettings()));
  const struct stat after = StatOf(scratch.SettingsFile());
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

  held.reset();
  EXPECT_EQ(scratch.Names(), std::vector<std::string>{kSettingsFileName});  // the lock file goes with the lock
  EXPECT_EQ(SecondTake(scratch.Path(), 0), 1);

  // Before any file exists, the lock is the same.
  const ScratchDir empty("sorvenna-lock");
  held = SessionLock::Take(empty.Path());
  ASSERT_EQ(held->code, 0);
  EXPECT_EQ(SecondTake(empty.Path(), getpid()), 0);
}

class SharedLock : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = WhyNoUserSwitch();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  fs::path Folder(const char* name, uid_t uid, gid_t gid, mode_t mode) const {
    const fs::path folder = dir_ / name;
    fs::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), uid, gid), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder;
  }

  const ScratchDir scratch_{"sorvenna-lock"};
  const fs::path dir_ = scratch_.Path();
  const gid_t lab_ = UnusedGid(64000);
  const Identity alice_{UnusedUid(64001), UnusedGid(lab_ + 1), {lab_}};
  const Identity bob_{UnusedUid(alice_.uid + 1), UnusedGid(alice_.gid + 1), {lab_}};
};

// A setgid group folder holds the lab's record; bob comes to it through a
// link from his own folder. Alice's window is killed, and bob may start.
TEST_F(SharedLock, AGroupMembersLockHoldsByEveryRouteAndGoesWithSigkill) {
  const fs::path shared = Folder("shared", 0, lab_, 02775);
  WriteBytes(shared / kSettingsFileName, ImageOf(DefaultSettings()));
  ASSERT_EQ(chown((shared / kSettingsFileName).c_str(), alice_.uid, lab_), 0);
  ASSERT_EQ(chmod((shared / kSettingsFileName).c_str(), 0664), 0);
  const fs::path bobs = Folder("bob", bob_.uid, bob_.gid, 0755);
  fs::create_symlink("../shared/sorvenna.ini", bobs / kSettingsFileName);
  ASSERT_EQ(lchown((bobs / kSettingsFileName).c_str(), bob_.uid, bob_.gid), 0);

  Holder alice(shared, alice_);
  ASSERT_GT(alice.Pid(), 0) << "alice could not take the lock: " << -alice.Pid();
  EXPECT_EQ(SecondTake(bobs, alice.Pid(), bob_), 0);
  EXPECT_EQ(SecondTake(shared, alice.Pid(), bob_), 0);
  EXPECT_EQ(alice.Kill(), 128 + SIGKILL);
  EXPECT_EQ(SecondTake(bobs, 0, bob_), 1);  // the lock file alice left is taken over
  EXPECT_EQ(ReadBytes(shared / kSettingsFileName), ImageOf(DefaultSettings()));
}

// Root's folder, alice's file: no lock file can be made beside it, so the
// file itself carries the lock.
TEST_F(SharedLock, WhereNoLockFileCanBeMadeTheSettingsFileItselfIsLocked) {
  const fs::path work = Folder("work", 0, 0, 0755);
  WriteBytes(work / kSettingsFileName, ImageOf(DefaultSettings()));
  ASSERT_EQ(chown((work / kSettingsFileName).c_str(), alice_.uid, alice_.gid), 0);
  Holder alice(work, alice_);
  ASSERT_GT(alice.Pid(), 0) << "alice could not take the lock: " << -alice.Pid();
  EXPECT_EQ(SecondTake(work, alice.Pid(), alice_), 0);
  alice.Kill();
  EXPECT_EQ(SecondTake(work, 0, alice_), 1);
  EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"work"});
  EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sorvenna
