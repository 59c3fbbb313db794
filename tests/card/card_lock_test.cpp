// The card's lock: one holder at a time, the holder named, and nothing but
// a plain file of its own taken as the lock file, whatever was planted at
// its name.
#include "card/card_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

TEST(CardLock, IsRefusedToASecondHolderNamingTheFirstAndFreedWhenItGoes) {
  ScratchDir folder("sorvenna-lock");
  {
    CardLockResult first = TakeCardLock("lpq716-0x220", folder.Path());
    ASSERT_TRUE(first.lock.has_value()) << first.problem;
    // Open file description locks conflict within one process too.
    const CardLockResult second = TakeCardLock("lpq716-0x220", folder.Path());
    EXPECT_FALSE(second.lock.has_value());
    EXPECT_EQ(second.holder, getpid());
    EXPECT_NE(second.problem.find("process " + std::to_string(getpid())), std::string::npos) << second.problem;
    EXPECT_TRUE(TakeCardLock("lpq716-0x228", folder.Path()).lock.has_value());
  }
  EXPECT_TRUE(TakeCardLock("lpq716-0x220", folder.Path()).lock.has_value());
}

struct PlantedCase {
  const char* name;
  std::function<void(const std::filesystem::path& lockFile, const std::filesystem::path& victim)> plant;
};

class PlantedAtTheName : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedAtTheName, IsRefusedAndLeavesItsTargetAlone) {
  ScratchDir folder("sorvenna-lock");
  const std::filesystem::path victim = folder.Path() / "victim";
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  const std::filesystem::path lockFile = folder.Path() / "lpq716-0x220.lock";
  GetParam().plant(lockFile, victim);

  const CardLockResult result = TakeCardLock("lpq716-0x220", folder.Path());
  EXPECT_FALSE(result.lock.has_value());
  EXPECT_NE(result.problem.find(lockFile.string()), std::string::npos) << result.problem;
  EXPECT_EQ(ReadBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedAtTheName,
    testing::Values(
        PlantedCase{"SymbolicLink",
                    [](const auto& lock, const auto& victim) { std::filesystem::create_symlink(victim, lock); }},
        PlantedCase{"HardLink",
                    [](const auto& lock, const auto& victim) { std::filesystem::create_hard_link(victim, lock); }},
        // Opened without O_NONBLOCK a FIFO would hold the program until a writer came.
        PlantedCase{"Fifo", [](const auto& lock, const auto&) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
        PlantedCase{"Folder", [](const auto& lock, const auto&) { std::filesystem::create_directory(lock); }}),
    CaseName{});

TEST(CardLockFolder, TakesTheUsersRuntimeFolderOnlyWhenNobodyElseMayWriteIt) {
  ScratchDir runtime("sorvenna-lock");
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string restore = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  std::string problem;
  EXPECT_EQ(CardLockFolder(false, problem), runtime.Path() / "sorvenna");
  // A folder others may write is where someone could hold the user's card
  // with a lock file of their own.
  chmod((runtime.Path() / "sorvenna").c_str(), 0777);
  EXPECT_NE(CardLockFolder(false, problem), runtime.Path() / "sorvenna");
  if (saved) {
    setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace sorvenna
