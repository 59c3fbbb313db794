// The settings file where an operator's machine puts it: behind symbolic
// links, with its own mode, owner and group, hard-linked, in folders the
// user may not write, in a folder shared by a group, deeper than PATH_MAX,
// and with things at its name that are not files at all.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "store/settings_file.h"
#include "support/child_run.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

TSettings Edited() {
  TSettings settings = DefaultSettings();
  settings.Methods[0].Name.Assign("Edited at exit");
  settings.InterfaceAddress.Set(0x240);
  return settings;
}

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

class FilePlace : public testing::Test {
 protected:
  fs::path Folder(const char* name) const {
    const fs::path folder = dir_ / name;
    fs::create_directories(folder);
    return folder;
  }

  const ScratchDir scratch_{"sorvenna-place"};
  const fs::path dir_ = scratch_.Path();
};

struct LinkCase {
  const char* what;
  const char* linkText;  // relative to the work folder, or absolute under the scratch folder when it starts with '/'
  const char* target;    // where the record ends up, under the scratch folder
};

TEST_F(FilePlace, ALinkedFileIsReadAndWrittenThroughTheLinkWhichStaysALink) {
  const LinkCase cases[] = {
      {"relative link to another folder", "../shared/methods.ini", "shared/methods.ini"},
      {"absolute link", "/shared/methods.ini", "shared/methods.ini"},
      {"link to a link", "../shared/latest.ini", "shared/methods.ini"},
      {"link in the same folder", "methods.ini", "work/methods.ini"},
  };
  for (const LinkCase& row : cases) {
    SCOPED_TRACE(row.what);
    const ScratchDir scratch("sorvenna-place");
    const fs::path work = scratch.Path() / "work";
    fs::create_directories(work);
    fs::create_directories(scratch.Path() / "shared");
    WriteBytes(scratch.Path() / row.target, ImageOf(DefaultSettings()));
    fs::create_symlink("methods.ini", scratch.Path() / "shared" / "latest.ini");
    const std::string text =
        row.linkText[0] == '/' ? (scratch.Path().string() + row.linkText) : std::string(row.linkText);
    fs::create_symlink(text, work / kSettingsFileName);

    const LoadResult loaded = LoadSettings(work);
    ASSERT_EQ(loaded.errorCode, 0);
    EXPECT_TRUE(HoldsRecord(scratch.Path() / row.target, loaded.settings));
    const FileOutcome saved = SaveSettings(work, Edited());
    EXPECT_EQ(saved.code, 0);
    EXPECT_TRUE(fs::is_symlink(work / kSettingsFileName));
    EXPECT_EQ(fs::read_symlink(work / kSettingsFileName), text);
    EXPECT_TRUE(HoldsRecord(scratch.Path() / row.target, Edited()));
    EXPECT_EQ(fs::canonical(saved.file), fs::canonical(scratch.Path() / row.target));
    EXPECT_TRUE(fs::is_symlink(scratch.Path() / "shared" / "latest.ini"));
  }
}

TEST_F(FilePlace, ALinkToNothingYetGetsItsTargetAndALoopIsRefused) {
  const fs::path work = Folder("work");
  Folder("shared");
  fs::create_symlink("../shared/new.ini", work / kSettingsFileName);
  EXPECT_EQ(LoadSettings(work).errorCode, 0);
  EXPECT_EQ(SaveSettings(work, Edited()).code, 0);
  EXPECT_TRUE(fs::is_symlink(work / kSettingsFileName));
  EXPECT_TRUE(HoldsRecord(dir_ / "shared" / "new.ini", Edited()));

  // A link into a folder that does not exist: the message names that place,
  // not the link, which does exist.
  const fs::path astray = Folder("astray");
  fs::create_symlink("../nowhere/new.ini", astray / kSettingsFileName);
  const FileOutcome lost = SaveSettings(astray, Edited());
  EXPECT_EQ(lost.code, ENOENT);
  EXPECT_EQ(lost.file, astray / "../nowhere/new.ini");
  EXPECT_TRUE(fs::is_symlink(astray / kSettingsFileName));

  const fs::path loop = Folder("loop");
  fs::create_symlink("other.ini", loop / kSettingsFileName);
  fs::create_symlink(kSettingsFileName, loop / "other.ini");
  EXPECT_EQ(LoadSettings(loop).errorCode, ELOOP);
  const FileOutcome saved = SaveSettings(loop, Edited());
  EXPECT_EQ(saved.code, ELOOP);
  EXPECT_NE(DescribeRuntimeError(saved.code, saved.file).find(loop.string()), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(loop / kSettingsFileName));
  EXPECT_TRUE(fs::is_symlink(loop / "other.ini"));
}

// Whatever stands at the name and is no regular file: found by a load as no
// file at all, without blocking (a FIFO with no writer would block an open
// for reading for ever), and refused by a save, which leaves it as it was.
TEST_F(FilePlace, WhatIsNotARegularFileCountsAsNoneAtStartAndIsRefusedAtSave) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Thing {
    const char* what;
    int code;
    void (*make)(const fs::path& name, int pipeEnd);
  };
  const Thing things[] = {
      {"FIFO", kNotRegularFileCode, [](const fs::path& name, int) { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); }},
      {"socket", kNotRegularFileCode,
       [](const fs::path& name, int) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(name.string().size(), sizeof address.sun_path);
         name.string().copy(address.sun_path, sizeof address.sun_path - 1);
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
       }},
      {"folder", EISDIR, [](const fs::path& name, int) { fs::create_directory(name); }},
      {"link to a device", kNotRegularFileCode,
       [](const fs::path& name, int) { fs::create_symlink("/dev/zero", name); }},
      {"link to a pipe, as /dev/stdout is", kNotRegularFileCode,
       [](const fs::path& name, int end) { fs::create_symlink("/proc/self/fd/" + std::to_string(end), name); }},
  };
  for (const Thing& thing : things) {
    SCOPED_TRACE(thing.what);
    const ScratchDir scratch("sorvenna-place");
    const fs::path name = scratch.SettingsFile();
    thing.make(name, pipeEnds[1]);
    const mode_t type = StatOf(name).st_mode & S_IFMT;

    for (const FileAccess access : {FileAccess::ReadWrite, FileAccess::ReadOnly}) {
      EXPECT_EQ(RunInChild(
                    [&] {
                      const LoadResult loaded = LoadSettings(scratch.Path(), access);
                      return loaded.errorCode == 0 && ImageOf(loaded.settings) == ImageOf(DefaultSettings()) ? 0 : 1;
                    },
                    std::nullopt, 10),
                0);
    }
    EXPECT_EQ(RunInChild([&] { return SaveSettings(scratch.Path(), Edited()).code; }, std::nullopt, 10), thing.code);
    const FileOutcome saved = SaveSettings(scratch.Path(), Edited());
    EXPECT_EQ(saved.file, name);
    EXPECT_NE(DescribeRuntimeError(saved.code, saved.file).find(name.string()), std::string::npos);
    EXPECT_EQ(StatOf(name).st_mode & S_IFMT, type);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{kSettingsFileName});
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST_F(FilePlace, TheSavedFileKeepsTheOldFilesMode) {
  const mode_t saved = umask(022);
  for (const mode_t mode : std::initializer_list<mode_t>{0664, 0660, 0600, 0666, 0640}) {
    SCOPED_TRACE(mode);
    const fs::path file = dir_ / kSettingsFileName;
    WriteBytes(file, ImageOf(DefaultSettings()));
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    EXPECT_EQ(SaveSettings(dir_, Edited()).code, 0);
    EXPECT_TRUE(HoldsRecord(file, Edited()));
    EXPECT_EQ(StatOf(file).st_mode & 07777, mode);
  }
  umask(saved);
}

TEST_F(FilePlace, AHardLinkedFileIsWrittenInPlaceSoEveryNameSeesTheSave) {
  const fs::path file = dir_ / kSettingsFileName;
  WriteBytes(file, Bytes(kSettingsRecordSize + 500, 0x5A));
  ASSERT_EQ(link(file.c_str(), (dir_ / "backup.ini").c_str()), 0);
  const ino_t inode = StatOf(file).st_ino;

  EXPECT_EQ(SaveSettings(dir_, Edited()).code, 0);
  EXPECT_EQ(StatOf(file).st_ino, inode);
  EXPECT_EQ(StatOf(file).st_nlink, 2u);
  EXPECT_TRUE(HoldsRecord(file, Edited()));  // cut to one record, too
  EXPECT_TRUE(HoldsRecord(dir_ / "backup.ini", Edited()));
  EXPECT_EQ(scratch_.Names(), (std::vector<std::string>{"backup.ini", kSettingsFileName}));
}

// A single file bound over the name (a container's volume of one file): no
// rename can replace a mount point, so the bound file itself takes the save.
// The mount lives in a private mount namespace of a child and ends with it.
TEST_F(FilePlace, AFileMountedAtTheNameIsWrittenInPlace) {
  constexpr int kNoMountHere = 200;
  const fs::path work = Folder("work");
  const fs::path bound = Folder("volume") / "methods.ini";
  WriteBytes(work / kSettingsFileName, ImageOf(DefaultSettings()));
  WriteBytes(bound, ImageOf(DefaultSettings()));
  const int result = RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(bound.c_str(), (work / kSettingsFileName).c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return kNoMountHere;
    }
    return SaveSettings(work, Edited()).code;
  });
  if (result == kNoMountHere) GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(HoldsRecord(bound, Edited()));
  EXPECT_TRUE(HoldsRecord(work / kSettingsFileName, DefaultSettings()));                // under the mount, never seen
  EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);  // no temporary left
}

// A disk with no room for a second copy: the old file's own blocks take the
// record, so the session's edits are not lost. A small tmpfs, filled to the
// last page, in a private mount namespace of a child.
TEST_F(FilePlace, AFullDiskIsWrittenInPlace) {
  constexpr int kNoMountHere = 200;
  constexpr int kNotFull = 201;
  constexpr int kNotTheEdits = 202;
  constexpr int kAnotherFile = 203;
  const fs::path disk = Folder("disk");
  const int result = RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return kNoMountHere;
    }
    const fs::path file = disk / kSettingsFileName;
    WriteBytes(file, ImageOf(DefaultSettings()));
    const ino_t inode = StatOf(file).st_ino;
    const int filler = open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::vector<char> page(4096, 'x');
    while (write(filler, page.data(), page.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(filler);
    if (!full) return kNotFull;
    const int code = SaveSettings(disk, Edited()).code;
    if (code != 0) return code;
    if (StatOf(file).st_ino != inode) return kAnotherFile;
    if (!HoldsRecord(file, Edited())) return kNotTheEdits;
    return std::distance(fs::directory_iterator(disk), fs::directory_iterator()) == 2 ? 0 : kAnotherFile;
  });
  if (result == kNoMountHere) GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(result, 0) << "28: the save gave up (ENOSPC); 202: the edits are not in the file";
}

// Deeper than PATH_MAX: made and reached one name at a time, as the store
// itself does.
TEST_F(FilePlace, AFolderDeeperThanPathMaxWorks) {
  const std::string level(200, 'd');
  fs::path deep = dir_;
  int fd = open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (deep.string().size() <= PATH_MAX) {
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
    const int next = openat(fd, level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    deep /= level;
  }
  // Started there, the program finds its start directory whole.
  const int saved = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(fchdir(fd), 0);
  const fs::path startDir = CurrentStartDir();
  ASSERT_EQ(fchdir(saved), 0);
  close(saved);
  close(fd);
  EXPECT_EQ(startDir, deep);
  EXPECT_EQ(LoadSettings(deep).errorCode, 0);
  EXPECT_EQ(SaveSettings(deep, Edited()).code, 0);
  const LoadResult loaded = LoadSettings(deep);
  EXPECT_EQ(loaded.errorCode, 0);
  EXPECT_EQ(ImageOf(loaded.settings), ImageOf(Edited()));
  EXPECT_EQ(SaveSettings(deep, DefaultSettings()).code, 0);
}

// ---- As operators: unprivileged users made up for the test -----------------

class Operators : public FilePlace {
 protected:
  void SetUp() override {
    const std::string why = WhyNoUserSwitch();
    if (!why.empty()) GTEST_SKIP() << why;
    // The scratch folder is made for its owner only; the operators pass through.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }

  // Runs `work` as the user; its result, 0 meaning it held.
  static int As(const Identity& user, const std::function<int()>& work) { return RunInChild(work, user); }

  static int Saves(const Identity& user, const fs::path& folder) {
    return As(user, [folder] { return SaveSettings(folder, Edited()).code; });
  }
  static int Loads(const Identity& user, const fs::path& folder) {
    return As(user, [folder] { return LoadSettings(folder).errorCode; });
  }

  const gid_t lab_ = UnusedGid(61000);
  const Identity alice_{UnusedUid(61001), UnusedGid(lab_ + 1), {lab_}};
  const Identity bob_{UnusedUid(alice_.uid + 1), UnusedGid(alice_.gid + 1), {lab_}};
};

void Own(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

TEST_F(Operators, AReadOnlyFileIsRefusedAtStartWithItsErrorNumber) {
  const fs::path work = Folder("work");
  Own(work, alice_.uid, alice_.gid, 0755);
  WriteBytes(work / kSettingsFileName, ImageOf(DefaultSettings()));
  Own(work / kSettingsFileName, alice_.uid, alice_.gid, 0444);
  EXPECT_EQ(Loads(alice_, work), EACCES);
  EXPECT_EQ(Saves(alice_, work), EACCES);
  EXPECT_TRUE(HoldsRecord(work / kSettingsFileName, DefaultSettings()));
}

// The folder is root's, the file the operator's: no new file can be made
// beside it, so the old one takes the record in place.
TEST_F(Operators, AWritableFileInAFolderTheUserCannotWriteKeepsTheEdits) {
  const fs::path work = Folder("work");
  WriteBytes(work / kSettingsFileName, ImageOf(DefaultSettings()));
  Own(work / kSettingsFileName, alice_.uid, alice_.gid, 0644);
  EXPECT_EQ(Loads(alice_, work), 0);
  EXPECT_EQ(Saves(alice_, work), 0);
  EXPECT_TRUE(HoldsRecord(work / kSettingsFileName, Edited()));
  EXPECT_EQ(StatOf(work / kSettingsFileName).st_uid, alice_.uid);
  EXPECT_EQ(scratch_.Names(), std::vector<std::string>{"work"});

  // Without a file there is nothing to write in place: the error says so.
  const fs::path empty = Folder("empty");
  EXPECT_EQ(Saves(alice_, empty), EACCES);
}

// A sticky folder (as /tmp) lets no one rename over another user's file.
TEST_F(Operators, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
  const fs::path shared = Folder("sticky");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  WriteBytes(shared / kSettingsFileName, ImageOf(DefaultSettings()));
  Own(shared / kSettingsFileName, alice_.uid, alice_.gid, 0666);
  EXPECT_EQ(Saves(bob_, shared), 0);
  EXPECT_TRUE(HoldsRecord(shared / kSettingsFileName, Edited()));
  EXPECT_EQ(StatOf(shared / kSettingsFileName).st_uid, alice_.uid);
}

// A lab's methods on a shared, setgid folder, linked into each operator's
// work folder; one saves, the other starts, works and saves, and the first
// starts again.
TEST_F(Operators, TwoOperatorsShareALinkedGroupFileInASetgidFolder) {
  const fs::path shared = Folder("shared");
  Own(shared, 0, lab_, 02775);
  const fs::path methods = shared / "methods.ini";
  WriteBytes(methods, ImageOf(DefaultSettings()));
  Own(methods, alice_.uid, lab_, 0664);
  for (const auto& [name, user] : {std::pair{"alice", alice_}, std::pair{"bob", bob_}}) {
    const fs::path work = Folder(name);
    Own(work, user.uid, user.gid, 0755);
    fs::create_symlink("../shared/methods.ini", work / kSettingsFileName);
    Own(work / kSettingsFileName, user.uid, user.gid, 0);
  }

  EXPECT_EQ(Saves(alice_, dir_ / "alice"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "alice" / kSettingsFileName));
  EXPECT_TRUE(HoldsRecord(methods, Edited()));
  EXPECT_EQ(StatOf(methods).st_mode & 07777, 0664u);
  EXPECT_EQ(StatOf(methods).st_gid, lab_);

  EXPECT_EQ(Loads(bob_, dir_ / "bob"), 0);
  EXPECT_EQ(As(bob_, [&] { return SaveSettings(dir_ / "bob", DefaultSettings()).code; }), 0);
  EXPECT_TRUE(HoldsRecord(methods, DefaultSettings()));
  EXPECT_EQ(StatOf(methods).st_mode & 07777, 0664u);
  EXPECT_EQ(StatOf(methods).st_gid, lab_);
  EXPECT_EQ(Loads(alice_, dir_ / "alice"), 0);
  EXPECT_EQ(Saves(alice_, dir_ / "alice"), 0);
  EXPECT_EQ(scratch_.Names(), (std::vector<std::string>{"alice", "bob", "shared"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// An access ACL as the kernel stores it: owner rw, the named user rw, group
// r, mask rw, others r (what `setfacl -m u:USER:rw` makes of a 0644 file).
std::vector<char> AclGrantingReadWrite(uid_t user) {
  constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const struct {
    std::uint16_t tag, perm;
    std::uint32_t id;
  } entries[] = {{kUserObj, 6, kNoId}, {kUser, 6, user}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 4, kNoId}};
  std::vector<char> acl;
  const auto put = [&acl](auto value) {
    const char* bytes = reinterpret_cast<const char*>(&value);  // the kernel's layout is little-endian
    acl.insert(acl.end(), bytes, bytes + sizeof value);
  };
  put(std::uint32_t{2});
  for (const auto& entry : entries) {
    put(entry.tag);
    put(entry.perm);
    put(entry.id);
  }
  return acl;
}

std::vector<char> AccessAclOf(const fs::path& file) {
  std::vector<char> acl(4096);
  const ssize_t size = getxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size());
  acl.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return acl;
}

// Shared by an ACL instead of a group: alice's file grants bob rw by name.
// Her save must keep that, or bob could no longer start, and the owning
// group would get the mask's rw, which only bob had. Bob's save keeps it too.
TEST_F(Operators, AFileSharedByAnAclKeepsItsAclAcrossSaves) {
  const fs::path shared = Folder("shared");
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const fs::path file = shared / kSettingsFileName;
  WriteBytes(file, ImageOf(DefaultSettings()));
  Own(file, alice_.uid, alice_.gid, 0644);
  const std::vector<char> acl = AclGrantingReadWrite(bob_.uid);
  if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
  }

  EXPECT_EQ(Saves(alice_, shared), 0);
  EXPECT_TRUE(HoldsRecord(file, Edited()));
  EXPECT_EQ(AccessAclOf(file), acl);
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0664u);  // the group bits show the mask
  EXPECT_EQ(Loads(bob_, shared), 0);
  EXPECT_EQ(As(bob_, [&] { return SaveSettings(shared, DefaultSettings()).code; }), 0);
  EXPECT_TRUE(HoldsRecord(file, DefaultSettings()));
  EXPECT_EQ(AccessAclOf(file), acl);
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// Started by mistake as root in a user's folder: the file stays the user's.
TEST_F(Operators, RootSavingInAUsersFolderKeepsTheUsersOwnerGroupAndMode) {
  const fs::path work = Folder("work");
  Own(work, alice_.uid, alice_.gid, 0755);
  WriteBytes(work / kSettingsFileName, ImageOf(DefaultSettings()));
  Own(work / kSettingsFileName, alice_.uid, alice_.gid, 0640);
  EXPECT_EQ(SaveSettings(work, Edited()).code, 0);
  const struct stat info = StatOf(work / kSettingsFileName);
  EXPECT_EQ(info.st_uid, alice_.uid);
  EXPECT_EQ(info.st_gid, alice_.gid);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Loads(alice_, work), 0);
  EXPECT_EQ(Saves(alice_, work), 0);
}

}  // namespace
}  // namespace sorvenna
