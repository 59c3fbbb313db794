#pragma once

// Tests as a lab's machine is: two made-up members of one group, and
// folders in a scratch directory with the owner and mode each test names.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/child_run.h"
#include "support/scratch_dir.h"

namespace sorvenna {

class LabUsersTest : public testing::Test {
 protected:
  // Ids from `firstId` on that no one on the machine has, so that each
  // fixture's users are its own.
  LabUsersTest(std::string_view prefix, gid_t firstId) : scratch_(prefix), lab_(UnusedGid(firstId)) {}

  void SetUp() override {
    const std::string why = WhyNoUserSwitch();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }

  std::filesystem::path Folder(const char* name, uid_t uid, gid_t gid, mode_t mode) const {
    const std::filesystem::path folder = dir_ / name;
    std::filesystem::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), uid, gid), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder;
  }

  const ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.Path();
  const gid_t lab_;
  const Identity alice_{UnusedUid(lab_ + 1), UnusedGid(lab_ + 1), {lab_}};
  const Identity otherMember_{UnusedUid(alice_.uid + 1), UnusedGid(alice_.gid + 1), {lab_}};
};

}  // namespace sorvenna
