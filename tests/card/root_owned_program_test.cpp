// The card launcher executes only a program that root alone can have put
// where it stands, and exactly the file it checked.
#include "card/root_owned_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/case_name.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// Any id other than 0 serves here, both as a user and as a group. No such account has to exist,
// since lchown takes bare numbers.
constexpr uid_t kSomeoneElse = 64125;

// A root-owned folder of the test's own, with bin/sorvenna in it, a copy
// of a program that ends with status 0.
class ProgramTree : public testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so the pattern must be a writable array. A skip here keeps
  // the test body from running, but TearDown still runs.
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "files owned by root and by others need root";
    char pattern[] = "/tmp/root-owned-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "bin");
    fs::copy_file("/bin/true", Program());
    // The mode is set outright so that each case starts from 0755, and whatever its change alters
    // is the one ground for a refusal.
    chmod(Program().c_str(), 0755);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }
  fs::path Program() const { return root_ / "bin" / "sorvenna"; }

  // Stays empty until mkdtemp has succeeded, which is how TearDown knows whether there is a tree
  // to remove.
  fs::path root_;
};

struct TreeCase {
  const char* name;
  // Runs after SetUp has built the acceptable tree and before the program is opened.
  std::function<void(const fs::path& root)> change;
  // Sought as a part of the reported problem, because the temporary folder's name differs on each
  // run. The colon pins the blamed path: "bin: is" cannot match a report about bin/sorvenna.
  const char* problem;  // empty: accepted
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside ProgramTree's.
class RootOwnedProgramTree : public ProgramTree, public testing::WithParamInterface<TreeCase> {};

TEST_P(RootOwnedProgramTree, IsOpenedOnlyWhenRootAloneCanHavePutItThere) {
  GetParam().change(root_);
  const RootOwnedProgram program = OpenRootOwnedProgram(Program());
  const std::string problem = GetParam().problem;
  if (problem.empty()) {
    ASSERT_GE(program.descriptor, 0) << program.problem;
    EXPECT_EQ(program.error, 0);
    // Equal inode numbers show that the descriptor leads to the file the name stands for. The
    // caller owns that descriptor and closes it.
    struct stat opened = {}, named = {};
    ASSERT_EQ(fstat(program.descriptor, &opened), 0);
    ASSERT_EQ(stat(Program().c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
    close(program.descriptor);
  } else {
    EXPECT_EQ(program.descriptor, -1);
    EXPECT_NE(program.problem.find(problem), std::string::npos) << program.problem;
  }
}

// ASSERT_EQ returns only from this helper, so a failed change marks the test as failed while its
// body goes on.
void Chmod(const fs::path& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0); }
void Chown(const fs::path& path, uid_t user, gid_t group) { ASSERT_EQ(lchown(path.c_str(), user, group), 0); }
// The program replaced by a link to a root-owned copy elsewhere.
void ProgramAsLink(const fs::path& root) {
  fs::copy_file(root / "bin" / "sorvenna", root / "real");
  fs::remove(root / "bin" / "sorvenna");
  fs::create_symlink(root / "real", root / "bin" / "sorvenna");
}
// The program behind the link is unchanged and still reachable by its old path, so the refusal
// must come from looking at the folder, not just at the last name.
void FolderAsLink(const fs::path& root) {
  fs::rename(root / "bin", root / "real-bin");
  fs::create_symlink(root / "real-bin", root / "bin");
}

// Modes 01777 and 0777 on the folder differ only in the sticky bit, which keeps other users from
// renaming or removing root's file in it. For the program itself, 0775 and 0757 test the group's
// and the others' write bit separately.
INSTANTIATE_TEST_SUITE_P(
    Trees, RootOwnedProgramTree,
    testing::Values(TreeCase{"RootsAlone", [](const fs::path&) {}, ""},
                    TreeCase{"InASharedStickyFolder", [](const fs::path& r) { Chmod(r / "bin", 01777); }, ""},
                    TreeCase{"ProgramOfAnotherUser",
                             [](const fs::path& r) { Chown(r / "bin" / "sorvenna", kSomeoneElse, 0); },
                             "bin/sorvenna: is not owned by root"},
                    TreeCase{"ProgramOfRootsFileInAnotherGroupWritable",
                             [](const fs::path& r) {
                               Chown(r / "bin" / "sorvenna", 0, kSomeoneElse);
                               Chmod(r / "bin" / "sorvenna", 0775);
                             },
                             "bin/sorvenna: may be written by others than root"},
                    TreeCase{"ProgramWritableByAll", [](const fs::path& r) { Chmod(r / "bin" / "sorvenna", 0757); },
                             "bin/sorvenna: may be written by others than root"},
                    TreeCase{"ProgramNotExecutable", [](const fs::path& r) { Chmod(r / "bin" / "sorvenna", 0644); },
                             "bin/sorvenna: is not executable"},
                    TreeCase{"FolderOfAnotherUser", [](const fs::path& r) { Chown(r / "bin", kSomeoneElse, 0); },
                             "bin: is not owned by root"},
                    TreeCase{"FolderWritableByAllWithoutStickyBit", [](const fs::path& r) { Chmod(r / "bin", 0777); },
                             "bin: may be written by others than root"},
                    TreeCase{"FolderWritableByItsGroup", [](const fs::path& r) { Chmod(r / "bin", 0775); },
                             "bin: may be written by others than root"},
                    TreeCase{"ProgramALink", ProgramAsLink, "bin/sorvenna: is a symbolic link"},
                    TreeCase{"FolderALink", FolderAsLink, "bin: is a symbolic link"},
                    TreeCase{"ProgramAFolder",
                             [](const fs::path& r) {
                               fs::remove(r / "bin" / "sorvenna");
                               fs::create_directory(r / "bin" / "sorvenna");
                             },
                             "bin/sorvenna: is not a regular file"}),
    CaseName{});

TEST_F(ProgramTree, AMissingProgramIsNotOpenedWithTheSystemsReason) {
  fs::remove(Program());
  const RootOwnedProgram program = OpenRootOwnedProgram(Program());
  EXPECT_EQ(program.descriptor, -1);
  EXPECT_EQ(program.error, ENOENT);
  // A relative path yields no descriptor either; its error and problem are left unchecked.
  EXPECT_EQ(OpenRootOwnedProgram("bin/sorvenna").descriptor, -1);
}

// The name swapped for another program between the check and the start:
// what runs is the file that was checked.
TEST_F(ProgramTree, RunsTheFileCheckedWhateverTheNameLeadsToLater) {
  const RootOwnedProgram program = OpenRootOwnedProgram(Program());
  ASSERT_GE(program.descriptor, 0) << program.problem;
  // /bin/false ends with 1, so the exit status tells which of the two programs ran. The rename
  // replaces the name, while the open descriptor keeps the checked file alive.
  fs::copy_file("/bin/false", root_ / "other");
  fs::rename(root_ / "other", Program());
  const pid_t child = fork();
  if (child == 0) {
    char name[] = "sorvenna";
    char* argv[] = {name, nullptr};
    ExecuteRootOwnedProgram(program, argv);
    // Reached only if the program was not started. _exit avoids running the exit handlers and
    // flushing the buffers copied from the test process.
    _exit(99);
  }
  // The child has its own copy of the descriptor since the fork, so closing this one cannot
  // disturb its start.
  close(program.descriptor);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not the program checked";
}

}  // namespace
}  // namespace sorvenna
