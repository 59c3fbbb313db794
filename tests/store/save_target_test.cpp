// The save writes the file the load read, or nothing: another program's
// change at the name, a link another user put in a folder others can write,
// and a new file that carries more than the old one are the faults a
// hostile member of a lab's group has used.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/settings_file.h"
#include "support/child_run.h"
#include "support/lab_users.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

TSettings Edited() {
  TSettings settings = DefaultSettings();
  settings.Methods[0].Name.Assign("Edited at exit");
  return settings;
}

const Bytes kVictimsFile = {'e', 'x', 'p', 'o', 'r', 't', ' ', 'P', 'A', 'T', 'H', '\n'};

struct stat LstatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// ---- Changed since the load --------------------------------------------------

struct ChangeCase {
  const char* what;
  bool fileAtStart;
  std::function<void(const fs::path& dir)> change;  // what another program does while the window is open
  TargetChange expected;
};

TEST(CheckedSave, WritesOnlyTheFileTheLoadReadAndSaysWhatChanged) {
  const auto file = [](const fs::path& dir) { return dir / kSettingsFileName; };
  const ChangeCase cases[] = {
      {"nothing changed", true, [](const fs::path&) {}, TargetChange::None},
      {"nothing there, still nothing", false, [](const fs::path&) {}, TargetChange::None},
      {"swapped for a link to another file", true,
       [&](const fs::path& dir) {
         WriteBytes(dir / "profile", kVictimsFile);
         fs::remove(file(dir));
         fs::create_symlink("profile", file(dir));
       },
       TargetChange::LeadsElsewhere},
      {"another file renamed over it", true,
       [&](const fs::path& dir) {
         WriteBytes(dir / "other", kVictimsFile);
         fs::rename(dir / "other", file(dir));
       },
       TargetChange::Replaced},
      {"rewritten in place, same size", true,
       [&](const fs::path& dir) {
         Bytes bytes = ReadBytes(file(dir));
         bytes[0] ^= 0xFF;
         const int fd = open(file(dir).c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_EQ(pwrite(fd, bytes.data(), 1, 0), 1);
         const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ASSERT_EQ(futimens(fd, times), 0);
         close(fd);
       },
       TargetChange::Modified},
      {"times put back after a change, as touch -r does", true,
       [&](const fs::path& dir) {
         const struct stat before = LstatOf(file(dir));
         ASSERT_EQ(chmod(file(dir).c_str(), 0640), 0);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, file(dir).c_str(), times, 0), 0);
       },
       TargetChange::Modified},
      {"created where there was none", false, [&](const fs::path& dir) { WriteBytes(file(dir), kVictimsFile); },
       TargetChange::Appeared},
      {"removed", true, [&](const fs::path& dir) { fs::remove(file(dir)); }, TargetChange::Removed},
  };
  for (const ChangeCase& row : cases) {
    SCOPED_TRACE(row.what);
    const ScratchDir scratch("sorvenna-check");
    const fs::path& dir = scratch.Path();
    if (row.fileAtStart) WriteBytes(file(dir), ImageOf(DefaultSettings()));
    const LoadResult loaded = LoadSettings(dir);
    ASSERT_EQ(loaded.errorCode, 0);
    row.change(dir);
    const Bytes before = ReadBytes(file(dir));
    const std::vector<std::string> names = scratch.Names();

    const FileOutcome saved = SaveSettings(dir, Edited(), loaded.found);
    EXPECT_EQ(saved.change, row.expected);
    if (row.expected == TargetChange::None) {
      EXPECT_EQ(saved.code, 0);
      EXPECT_TRUE(HoldsRecord(file(dir), Edited()));
      continue;
    }
    EXPECT_EQ(saved.code, kTargetChangedCode);
    EXPECT_EQ(ReadBytes(file(dir)), before);
    EXPECT_EQ(scratch.Names(), names);
    EXPECT_NE(DescribeRuntimeError(saved.code, saved.file).find(dir.string()), std::string::npos);
  }
}

// ---- A new file of its own ---------------------------------------------------

TEST(NewFileSave, TakesAFreshName0600AndNeverFollowsALinkAtIt) {
  const ScratchDir scratch("sorvenna-new");
  const fs::path& dir = scratch.Path();
  const std::time_t when = 1798884902;  // 2027-01-02 10:15:02 UTC
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string name = "sorvenna.ini.saved-2027-01-02T101502";
  WriteBytes(dir / "profile", kVictimsFile);
  fs::create_symlink("profile", dir / (name + "-2"));  // planted where the second save would go

  const mode_t oldMask = umask(0);
  const FileOutcome first = SaveSettingsToNewFile(dir, Edited(), when);
  const FileOutcome second = SaveSettingsToNewFile(dir, DefaultSettings(), when);
  umask(oldMask);
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(second.code, 0);
  EXPECT_EQ(first.file, dir / name);
  EXPECT_EQ(second.file, dir / (name + "-3"));
  EXPECT_TRUE(HoldsRecord(first.file, Edited()));
  EXPECT_TRUE(HoldsRecord(second.file, DefaultSettings()));
  EXPECT_EQ(LstatOf(first.file).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(dir / "profile"), kVictimsFile);
  EXPECT_FALSE(FileExists(dir / kSettingsFileName));
}

// ---- As operators: unprivileged users made up for the test -----------------

class SharedFolders : public LabUsersTest {
 protected:
  SharedFolders() : LabUsersTest("sorvenna-shared", 62000) {}

  // A file of the victim's own that a link may be aimed at.
  fs::path VictimsFile() const {
    const fs::path home = Folder("alice-home", alice_.uid, alice_.gid, 0700);
    WriteBytes(home / "profile", kVictimsFile);
    EXPECT_EQ(chown((home / "profile").c_str(), alice_.uid, alice_.gid), 0);
    return home / "profile";
  }
  static void LinkAs(const Identity& user, const fs::path& text, const fs::path& link) {
    fs::create_symlink(text, link);
    ASSERT_EQ(lchown(link.c_str(), user.uid, user.gid), 0) << link;
  }
  static void RecordAs(const Identity& user, const fs::path& file, mode_t mode) {
    WriteBytes(file, ImageOf(DefaultSettings()));
    ASSERT_EQ(chown(file.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
  }

  const Identity& mallory_ = otherMember_;
};

// The report of the issue: in a setgid group folder another member swaps
// the shared record for a link to the victim's file while the victim's
// window is open. The save leaves the victim's file alone and the record
// goes to a new file in the start folder.
TEST_F(SharedFolders, ARecordSwappedForALinkToTheVictimsFileIsNotWrittenThrough) {
  const fs::path profile = VictimsFile();
  const fs::path shared = Folder("shared", 0, lab_, 02775);
  RecordAs(alice_, shared / kSettingsFileName, 0664);
  // What the load finds depends on the file, not on who reads it.
  const LoadResult loaded = LoadSettings(shared);
  ASSERT_EQ(loaded.errorCode, 0);
  // Another member of the group, in the middle of the session.
  ASSERT_EQ(RunInChild(
                [&] {
                  return unlink((shared / kSettingsFileName).c_str()) == 0 &&
                                 symlink(profile.c_str(), (shared / kSettingsFileName).c_str()) == 0
                             ? 0
                             : errno;
                },
                mallory_),
            0);
  const int result = RunInChild(
      [&] {
        const FileOutcome saved = SaveSettings(shared, Edited(), loaded.found);
        if (saved.code != kForeignLinkCode || saved.change != TargetChange::LinkRefused) return 12;
        if (SaveSettings(shared, Edited()).code != kForeignLinkCode) return 13;  // "write anyway" is refused too
        return SaveSettingsToNewFile(shared, Edited()).code == 0 ? 0 : 14;
      },
      alice_);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(profile), kVictimsFile);
  EXPECT_TRUE(fs::is_symlink(shared / kSettingsFileName));
  int saved = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (entry.path().filename().string().rfind("sorvenna.ini.saved-", 0) != 0) continue;
    ++saved;
    EXPECT_TRUE(HoldsRecord(entry.path(), Edited()));
    EXPECT_EQ(LstatOf(entry.path()).st_uid, alice_.uid);
    EXPECT_EQ(LstatOf(entry.path()).st_mode & 0077, 0u);
  }
  EXPECT_EQ(saved, 1);
}

struct LinkRuleCase {
  const char* what;
  mode_t folderMode;   // of the folder the link stands in, owned by root
  bool byFolderOwner;  // the link is root's (the folder's owner), not mallory's
  bool dangling;
  int loadCode;  // the victim's file is no record: followed, it reads short
  int saveCode;
};

// Links in a folder others can write, as protected_symlinks has them; the
// machine's own setting plays no part (it may be 0).
TEST_F(SharedFolders, ALinkInAFolderOthersCanWriteIsFollowedOnlyWhenItsOwnerIsTrusted) {
  const LinkRuleCase cases[] = {
      {"another member's link, setgid group folder", 02775, false, false, kForeignLinkCode, kForeignLinkCode},
      {"another user's link, sticky folder", 01777, false, false, kForeignLinkCode, kForeignLinkCode},
      {"another user's dangling link, sticky folder", 01777, false, true, kForeignLinkCode, kForeignLinkCode},
      {"the folder owner's link to a file", 02775, true, false, kShortReadCode, 0},
      {"the folder owner's dangling link", 02775, true, true, kDanglingLinkCode, kDanglingLinkCode},
      {"another user's link in a folder only root writes", 0755, false, false, kShortReadCode, 0},
  };
  for (const LinkRuleCase& row : cases) {
    SCOPED_TRACE(row.what);
    const fs::path profile = VictimsFile();
    const fs::path target = row.dangling ? profile.parent_path() / "authorized_keys" : profile;
    fs::remove_all(dir_ / "work");
    const fs::path work = Folder("work", 0, lab_, row.folderMode);
    if (row.byFolderOwner) {
      fs::create_symlink(target, work / kSettingsFileName);
    } else {
      LinkAs(mallory_, target, work / kSettingsFileName);
    }
    const fs::path folder = work;
    EXPECT_EQ(RunInChild([&] { return LoadSettings(folder).errorCode; }, alice_), row.loadCode);
    EXPECT_EQ(RunInChild([&] { return SaveSettings(folder, Edited()).code; }, alice_), row.saveCode);
    if (row.saveCode != 0) {
      EXPECT_EQ(ReadBytes(profile), kVictimsFile);
      EXPECT_FALSE(FileExists(target.parent_path() / "authorized_keys"));
    }
  }
}

// A folder on the link's way that another user swapped for a link is no
// more followed than the last name; the user's own links in the user's own
// folders work as they always did.
TEST_F(SharedFolders, AForeignLinkForAFolderOnTheWayIsRefusedAndOwnLinksWork) {
  const fs::path profile = VictimsFile();
  const fs::path shared = Folder("shared", 0, lab_, 02775);
  LinkAs(mallory_, profile.parent_path(), shared / "methods");
  const fs::path work = Folder("work", alice_.uid, alice_.gid, 0755);
  LinkAs(alice_, "../shared/methods/profile", work / kSettingsFileName);
  EXPECT_EQ(RunInChild([&] { return SaveSettings(work, Edited()).code; }, alice_), kForeignLinkCode);
  EXPECT_EQ(ReadBytes(profile), kVictimsFile);

  const fs::path own = Folder("own", alice_.uid, alice_.gid, 0775);  // a private group's folder
  LinkAs(alice_, "methods/new.ini", own / kSettingsFileName);
  fs::create_directory(own / "methods");
  ASSERT_EQ(chown((own / "methods").c_str(), alice_.uid, alice_.gid), 0);
  EXPECT_EQ(RunInChild([&] { return LoadSettings(own).errorCode; }, alice_), 0);
  EXPECT_EQ(RunInChild([&] { return SaveSettings(own, Edited()).code; }, alice_), 0);
  EXPECT_TRUE(HoldsRecord(own / "methods" / "new.ini", Edited()));
}

// The link is swapped for another member's right after it was looked at,
// as one who watches the folder would: what is checked and what is read
// are one link, so the swap is refused rather than followed.
struct SwapAfterLook {
  static inline fs::path link;
  static inline fs::path text;
  static inline uid_t owner = 0;
  static inline bool done = false;

  static const FileCalls& Calls() {
    static const FileCalls calls = [] {
      FileCalls swapping = FileCalls::Real();
      swapping.StatAt = [](int folder, const char* name, struct stat* info, int flags) {
        const int result = FileCalls::Real().StatAt(folder, name, info, flags);
        if (!done && (flags & AT_SYMLINK_NOFOLLOW) != 0 && name == link.filename()) {
          done = true;
          fs::remove(link);
          fs::create_symlink(text, link);
          EXPECT_EQ(lchown(link.c_str(), owner, owner), 0);
        }
        return result;
      };
      return swapping;
    }();
    return calls;
  }
};

TEST_F(SharedFolders, ALinkSwappedRightAfterItsCheckIsNotFollowed) {
  const fs::path profile = VictimsFile();
  const fs::path shared = Folder("shared", 0, lab_, 02775);
  WriteBytes(shared / "methods.ini", ImageOf(DefaultSettings()));
  fs::create_symlink("methods.ini", shared / kSettingsFileName);  // the user's own (root's here)
  SwapAfterLook::link = shared / kSettingsFileName;
  SwapAfterLook::text = profile;
  SwapAfterLook::owner = mallory_.uid;
  SwapAfterLook::done = false;
  EXPECT_EQ(SaveSettings(shared, Edited(), SwapAfterLook::Calls()).code, kForeignLinkCode);
  EXPECT_TRUE(SwapAfterLook::done);
  EXPECT_EQ(ReadBytes(profile), kVictimsFile);
  EXPECT_TRUE(HoldsRecord(shared / "methods.ini", DefaultSettings()));
}

// ---- What the new file carries ---------------------------------------------

// The calls of a save, each followed by a look at every temporary in the
// folder, as a watcher of another user would look at any moment.
struct TemporaryWatch {
  static inline fs::path folder;
  static inline std::vector<mode_t> modesSeen;

  static void Look() {
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return;
    while (const dirent* entry = readdir(entries)) {
      const std::string name = entry->d_name;
      if (name.rfind(".sorvenna.ini.", 0) != 0) continue;
      struct stat info {};
      if (fstatat(dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        modesSeen.push_back(info.st_mode & 07777);
      }
    }
    closedir(entries);
  }
  template <typename Result, typename... Args>
  static Result After(Result result) {
    const int saved = errno;
    Look();
    errno = saved;
    return result;
  }
  static const FileCalls& Calls() {
    static const FileCalls calls = [] {
      FileCalls watched = FileCalls::Real();
      watched.OpenAt = [](int f, const char* n, int fl, mode_t m) {
        return After(FileCalls::Real().OpenAt(f, n, fl, m));
      };
      watched.Chown = [](int fd, uid_t u, gid_t g) { return After(FileCalls::Real().Chown(fd, u, g)); };
      watched.CopyPermissions = [](int from, int to) { return After(FileCalls::Real().CopyPermissions(from, to)); };
      watched.CopyUserAttributes = [](int from, int to) {
        return After(FileCalls::Real().CopyUserAttributes(from, to));
      };
      watched.Write = [](int fd, const void* b, std::size_t n) { return After(FileCalls::Real().Write(fd, b, n)); };
      watched.Sync = [](int fd) { return After(FileCalls::Real().Sync(fd)); };
      return watched;
    }();
    return calls;
  }
};

TEST_F(SharedFolders, ATemporaryOfA0600FileIsNeverReadableByOthers) {
  const fs::path work = Folder("work", alice_.uid, alice_.gid, 0755);
  RecordAs(alice_, work / kSettingsFileName, 0600);
  TemporaryWatch::folder = work;
  TemporaryWatch::modesSeen.clear();
  for (const bool asRoot : {false, true}) {
    SCOPED_TRACE(asRoot ? "root" : "the owner");
    const int code =
        asRoot ? SaveSettings(work, Edited(), TemporaryWatch::Calls()).code
               : RunInChild([&] { return SaveSettings(work, Edited(), TemporaryWatch::Calls()).code; }, alice_);
    EXPECT_EQ(code, 0);
  }
  // The child's looks are its own; the parent's are enough to see the mode
  // the temporary is created with and every mode it goes through.
  ASSERT_FALSE(TemporaryWatch::modesSeen.empty());
  for (const mode_t mode : TemporaryWatch::modesSeen) EXPECT_EQ(mode & 0077, 0u) << std::oct << mode;
  EXPECT_EQ(LstatOf(work / kSettingsFileName).st_mode & 07777, 0600u);
  EXPECT_EQ(LstatOf(work / kSettingsFileName).st_uid, alice_.uid);
}

std::string OutputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  pclose(pipe);
  return output;
}

// A folder whose default ACL grants a user outside the group all and the
// group only r-x: the saved file keeps
// exactly the ACL (here none) and mode it had, as getfacl shows them.
TEST_F(SharedFolders, AFolderDefaultAclAddsNothingToTheSavedFile) {
  const fs::path work = Folder("work", alice_.uid, lab_, 02770);
  const Identity outsider{UnusedUid(mallory_.uid + 1), UnusedGid(mallory_.gid + 1), {}};
  const std::string defaults = "u:" + std::to_string(outsider.uid) + ":rwx,g::r-x";
  if (std::system(("setfacl -d -m " + defaults + " " + work.string() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "setfacl cannot set a default ACL here";
  }
  const fs::path file = work / kSettingsFileName;
  RecordAs(alice_, file, 0660);
  ASSERT_EQ(chown(file.c_str(), alice_.uid, lab_), 0);
  ASSERT_EQ(std::system(("setfacl -b " + file.string()).c_str()), 0);  // made by hand: its own ACL only
  ASSERT_EQ(chmod(file.c_str(), 0660), 0);
  const std::string getfacl = "getfacl -n --absolute-names " + file.string();
  const std::string before = OutputOf(getfacl);
  ASSERT_NE(before.find("\ngroup::rw-\nother::---"), std::string::npos) << before;

  EXPECT_EQ(RunInChild([&] { return SaveSettings(work, Edited()).code; }, alice_), 0);
  EXPECT_EQ(OutputOf(getfacl), before);
  EXPECT_EQ(SaveSettings(work, DefaultSettings()).code, 0);  // root's save too
  EXPECT_EQ(OutputOf(getfacl), before);
  EXPECT_EQ(RunInChild([&] { return LoadSettings(work).errorCode; }, outsider), EACCES);
  EXPECT_EQ(RunInChild([&] { return LoadSettings(work).errorCode; }, mallory_), 0);  // the group keeps rw
}

// Root saving over a file with special bits (a set-user-ID program a user
// linked the record to): the copy never carries them, whoever owns it.
TEST_F(SharedFolders, RootsSaveNeverLeavesASetUserOrGroupIdBit) {
  const struct { mode_t before, after; } cases[] = {{04755, 0755}, {02755, 0755}, {06750, 0750}, {01644, 0644}};
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.before));
    const fs::path work = Folder("work", 0, 0, 0755);
    for (const uid_t owner : {uid_t{0}, alice_.uid}) {
      RecordAs(Identity{owner, alice_.gid, {}}, work / kSettingsFileName, row.before);
      ASSERT_EQ(LstatOf(work / kSettingsFileName).st_mode & 07777, row.before);
      EXPECT_EQ(SaveSettings(work, Edited()).code, 0);
      EXPECT_EQ(LstatOf(work / kSettingsFileName).st_mode & 07777, row.after);
      EXPECT_EQ(LstatOf(work / kSettingsFileName).st_uid, owner);
    }
  }
}

std::string AttributeOf(const fs::path& file, const char* name) {
  std::array<char, 64> value{};
  const ssize_t size = getxattr(file.c_str(), name, value.data(), value.size());
  return size < 0 ? std::string() : std::string(value.data(), static_cast<std::size_t>(size));
}

TEST_F(SharedFolders, UserAttributesAreKept) {
  const fs::path work = Folder("work", alice_.uid, alice_.gid, 0755);
  const fs::path file = work / kSettingsFileName;
  RecordAs(alice_, file, 0644);
  if (setxattr(file.c_str(), "user.origin", "lab 3", 5, 0) != 0) GTEST_SKIP() << "no user attributes here";
  ASSERT_EQ(setxattr(file.c_str(), "user.checked", "", 0, 0), 0);
  EXPECT_EQ(RunInChild([&] { return SaveSettings(work, Edited()).code; }, alice_), 0);
  EXPECT_EQ(SaveSettings(work, DefaultSettings()).code, 0);
  EXPECT_EQ(AttributeOf(file, "user.origin"), "lab 3");
  EXPECT_EQ(getxattr(file.c_str(), "user.checked", nullptr, 0), 0);
  EXPECT_TRUE(HoldsRecord(file, DefaultSettings()));
}

}  // namespace
}  // namespace sorvenna
