// Giving up privileges at start-up, in child processes of their own, since
// the step changes the rights of whatever process runs it for good: what the
// kernel then shows in /proc is what the window keeps.
#include "card/process_privileges.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/proc_status.h"

namespace sorvenna {
namespace {

constexpr uid_t kUnusedId = 64123;
constexpr std::uint64_t kRawIo = std::uint64_t{1} << CAP_SYS_RAWIO;

// The child's own sets after the drop, checked against what must be left;
// the exit status names the first set that is wrong, standard error shows them all.
[[noreturn]] void DropAndCheck(std::uint64_t expectedCapabilities, std::uint64_t expectedBounding) {
  const std::string failure = DropPrivileges();
  const pid_t self = getpid();
  const std::uint64_t inheritable = ProcStatusField(self, "CapInh").value_or(~0ull);
  const std::uint64_t permitted = ProcStatusField(self, "CapPrm").value_or(~0ull);
  const std::uint64_t effective = ProcStatusField(self, "CapEff").value_or(~0ull);
  const std::uint64_t ambient = ProcStatusField(self, "CapAmb").value_or(~0ull);
  const std::uint64_t bounding = ProcStatusField(self, "CapBnd").value_or(~0ull);
  const std::uint64_t noNewPrivs = ProcStatusField(self, "NoNewPrivs", 10).value_or(0);
  std::fprintf(stderr, "failure='%s' inh=%llx prm=%llx eff=%llx amb=%llx bnd=%llx nnp=%llu\n", failure.c_str(),
               static_cast<unsigned long long>(inheritable), static_cast<unsigned long long>(permitted),
               static_cast<unsigned long long>(effective), static_cast<unsigned long long>(ambient),
               static_cast<unsigned long long>(bounding), static_cast<unsigned long long>(noNewPrivs));
  int status = 0;
  if (!failure.empty())
    status = 1;
  else if (permitted != expectedCapabilities || effective != expectedCapabilities)
    status = 2;
  else if (inheritable != 0 || ambient != 0)
    status = 3;
  else if (bounding != expectedBounding)
    status = 4;
  else if (noNewPrivs != 1)
    status = 5;
  std::_Exit(status);
}

bool RunningAsRoot() { return getuid() == 0 && geteuid() == 0; }

// From root: an ordinary user who inherited CAP_SYS_RAWIO as an ambient
// capability, the way a wrapper or a service manager passes one on.
void BecomeUserWithAmbientRawIo() {
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || setresgid(kUnusedId, kUnusedId, kUnusedId) != 0 ||
      setresuid(kUnusedId, kUnusedId, kUnusedId) != 0) {
    std::_Exit(90);
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  data[0].effective = data[0].permitted = data[0].inheritable = static_cast<std::uint32_t>(kRawIo);
  if (syscall(SYS_capset, &header, data) != 0 ||
      prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_RAWIO, 0, 0) != 0) {
    std::_Exit(91);
  }
}

TEST(DropPrivilegesDeathTest, AnOrdinaryUserWithAnAmbientCapabilityKeepsNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "making an ordinary user with a capability needs root";
  const std::uint64_t bounding = ProcStatusField(getpid(), "CapBnd").value_or(0);
  // Without CAP_SETPCAP the bounding set stays as it was; with no-new-privs
  // it can grant nothing.
  EXPECT_EXIT(
      {
        BecomeUserWithAmbientRawIo();
        DropAndCheck(0, bounding);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DropPrivilegesDeathTest, RootKeepsOnlyRootsFileRights) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs a process started by root";
  const std::uint64_t held = ProcStatusField(getpid(), "CapPrm").value_or(0);
  ASSERT_NE(held & kRawIo, 0u) << "this root holds no CAP_SYS_RAWIO to give up";
  EXPECT_EXIT(DropAndCheck(held & kRootFileRights, held & kRootFileRights), testing::ExitedWithCode(0), "");
}

TEST(DropPrivilegesDeathTest, AProcessWithoutCapabilitiesEndsWithNoneAndNoNewPrivileges) {
  EXPECT_EXIT(
      {
        if (RunningAsRoot() &&
            (setresgid(kUnusedId, kUnusedId, kUnusedId) != 0 || setresuid(kUnusedId, kUnusedId, kUnusedId) != 0)) {
          std::_Exit(90);
        }
        DropAndCheck(0, ProcStatusField(getpid(), "CapBnd").value_or(0));
      },
      testing::ExitedWithCode(0), "");
}

// Made undumpable on the real ports whether or not the kernel grants them
// (a launcher may have), and left as it was on the simulated card.
TEST(TakePortsAndDropPrivilegesDeathTest, AProcessOnTheRealPortsCannotBeTracedOrDumped) {
  for (const bool ports : {true, false}) {
    EXPECT_EXIT(
        {
          const StartupAccess access = TakePortsAndDropPrivileges(ports);
          std::_Exit(access.failure.empty() ? prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) : 90);
        },
        testing::ExitedWithCode(ports ? 0 : 1), "")
        << (ports ? "ports" : "simulated");
  }
}

}  // namespace
}  // namespace sorvenna
