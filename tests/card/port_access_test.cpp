#include "card/port_access.h"

#include <cap-ng.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "card/address_choices.h"
#include "card/linux_ports.h"
#include "support/case_name.h"

namespace sorvenna {
namespace {

// The system calls of the permission step, scripted, with every call noted
// in order.
class ScriptedSystem final : public PortAccessSystem {
 public:
  bool PortInstructionsAvailable() const override { return instructions; }
  int RequestPorts(PortRange range) override {
    log.push_back("request " + Describe(range));
    const auto found = refusals.find(range.first);
    return found == refusals.end() ? 0 : found->second;
  }
  void ReleasePorts(PortRange range) override { log.push_back("release " + Describe(range)); }
  std::string LockdownState() const override { return lockdown; }
  bool DropPrivileges() override {
    log.push_back("drop");
    return dropSucceeds;
  }
  std::string ProgramPath() const override { return "/opt/sorvenna/bin/sorvenna"; }

  static std::string Describe(PortRange range) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%X+%u", static_cast<unsigned>(range.first),
                  static_cast<unsigned>(range.count));
    return text;
  }

  bool instructions = true;
  std::map<std::uint16_t, int> refusals;  // by the first port of a request
  std::string lockdown;
  bool dropSucceeds = true;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

struct GrantCase {
  std::uint16_t storedAddress;
  std::vector<PortRange> granted;
  const char* messageNames;  // empty: no message
};

class PortsGranted : public testing::TestWithParam<GrantCase> {};

TEST_P(PortsGranted, TakeTheDialogPortsAndTheStoredAddressThenDropPrivileges) {
  ScriptedSystem system;
  PortGrant grant;
  grant.Add({0x60, 1});  // a previous grant does not linger

  const PortAccessReport report = AcquirePortAccess(GetParam().storedAddress, system, grant);

  EXPECT_TRUE(report.granted);
  EXPECT_EQ(grant.Ranges(), GetParam().granted);
  Log expected;
  for (const PortRange& range : GetParam().granted) expected.push_back("request " + ScriptedSystem::Describe(range));
  expected.push_back("drop");
  EXPECT_EQ(system.log, expected);
  if (*GetParam().messageNames == '\0') {
    EXPECT_TRUE(report.message.empty()) << report.message;
  } else {
    EXPECT_NE(report.message.find(GetParam().messageNames), std::string::npos) << report.message;
    EXPECT_EQ(report.message.find('\n'), std::string::npos);
  }
}

constexpr PortRange kDialog{0x220, 0x6C};

INSTANTIATE_TEST_SUITE_P(
    StoredAddresses, PortsGranted,
    testing::Values(GrantCase{0x220, {kDialog}, ""}, GrantCase{0x240, {kDialog}, ""},
                    GrantCase{0x288, {kDialog}, ""},
                    // Ports partly or wholly outside the dialog's are asked for as a whole.
                    GrantCase{0x289, {kDialog, {0x289, 4}}, ""}, GrantCase{0x21E, {kDialog, {0x21E, 4}}, ""},
                    GrantCase{0x300, {kDialog, {0x300, 4}}, ""}, GrantCase{0x100, {kDialog, {0x100, 4}}, ""},
                    GrantCase{0x3FC, {kDialog, {0x3FC, 4}}, ""},
                    // The board's own ports are never taken for a card.
                    GrantCase{0x000, {kDialog}, "0x000"}, GrantCase{0x060, {kDialog}, "0x060"},
                    GrantCase{0x0FC, {kDialog}, "0x0FC"},
                    // Beyond 0x3FF no permission exists: said so, and not half granted.
                    GrantCase{0x3FD, {kDialog}, "0x3FD"}, GrantCase{0xFFFE, {kDialog}, "0xFFFE"}),
    [](const testing::TestParamInfo<GrantCase>& row) { return HexTestName("Stored", row.param.storedAddress); });

TEST(DialogPortGrant, TheDialogPortsSpanEveryChoiceWithItsFourPorts) {
  ScriptedSystem system;
  PortGrant grant;
  ASSERT_TRUE(AcquirePortAccess(0x220, system, grant).granted);
  for (const std::uint16_t base : AddressChoices) {
    EXPECT_TRUE(grant.Covers(base, 4)) << base;
  }
  EXPECT_FALSE(grant.Covers(0x21F, 1));
  EXPECT_FALSE(grant.Covers(0x28C, 1));
}

struct RefusalCase {
  const char* name;
  std::uint16_t storedAddress;
  std::map<std::uint16_t, int> refusals;
  std::string lockdown;
  Log log;
  std::vector<std::string> messageNames;
};

class PortsRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(PortsRefused, LeaveNoPortGrantedAndSayWhy) {
  ScriptedSystem system;
  system.refusals = GetParam().refusals;
  system.lockdown = GetParam().lockdown;
  PortGrant grant;

  const PortAccessReport report = AcquirePortAccess(GetParam().storedAddress, system, grant);

  EXPECT_FALSE(report.granted);
  EXPECT_TRUE(grant.Empty());
  EXPECT_EQ(system.log, GetParam().log);
  for (const std::string& named : GetParam().messageNames) {
    EXPECT_NE(report.message.find(named), std::string::npos) << named << " in: " << report.message;
  }
  EXPECT_NE(report.message.find("no card answering"), std::string::npos) << report.message;
  EXPECT_EQ(report.message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PortsRefused,
    testing::Values(
        RefusalCase{"NoRawIoCapability",
                    0x220,
                    {{0x220, EPERM}},
                    "",
                    {"request 0x220+108", "drop"},
                    {"CAP_SYS_RAWIO", "sudo setcap cap_sys_rawio+ep /opt/sorvenna/bin/sorvenna"}},
        RefusalCase{"NoRawIoWithLockdownOff",
                    0x220,
                    {{0x220, EPERM}},
                    "[none] integrity confidentiality",
                    {"request 0x220+108", "drop"},
                    {"sudo setcap cap_sys_rawio+ep"}},
        RefusalCase{"KernelLockdown",
                    0x220,
                    {{0x220, EPERM}},
                    "none [integrity] confidentiality",
                    {"request 0x220+108", "drop"},
                    {"unavailable under kernel lockdown", "integrity"}},
        RefusalCase{"OtherError",
                    0x220,
                    {{0x220, ENOMEM}},
                    "",
                    {"request 0x220+108", "drop"},
                    {std::generic_category().message(ENOMEM)}},
        RefusalCase{"NoPortAccessInTheSystem",
                    0x220,
                    {{0x220, ENOSYS}},
                    "",
                    {"request 0x220+108", "drop"},
                    {"no access to I/O ports", std::generic_category().message(ENOSYS)}},
        RefusalCase{"StoredAddressRefused",
                    0x300,
                    {{0x300, EPERM}},
                    "",
                    {"request 0x220+108", "request 0x300+4", "release 0x220+108", "drop"},
                    {"CAP_SYS_RAWIO"}}),
    CaseName{});

TEST(PortRefusal, AFailedPrivilegeDropGivesThePortsBack) {
  ScriptedSystem system;
  system.dropSucceeds = false;
  PortGrant grant;

  const PortAccessReport report = AcquirePortAccess(0x300, system, grant);

  EXPECT_FALSE(report.granted);
  EXPECT_TRUE(grant.Empty());
  EXPECT_EQ(system.log, (Log{"request 0x220+108", "request 0x300+4", "drop", "release 0x220+108", "release 0x300+4"}));
  EXPECT_NE(report.message.find("cannot drop privileges"), std::string::npos) << report.message;
}

TEST(PortRefusal, WithoutPortInstructionsNothingIsAskedButPrivilegesGoAllTheSame) {
  ScriptedSystem system;
  system.instructions = false;
  PortGrant grant;

  const PortAccessReport report = AcquirePortAccess(0x220, system, grant);

  EXPECT_FALSE(report.granted);
  EXPECT_TRUE(grant.Empty());
  EXPECT_EQ(system.log, Log{"drop"});
  EXPECT_NE(report.message.find("x86"), std::string::npos) << report.message;
}

TEST(ActiveLockdownMode, ReadsTheBracketedMode) {
  struct Case {
    const char* text;
    const char* mode;
  };
  for (const Case& c : {Case{"[none] integrity confidentiality", ""}, Case{"none [integrity] confidentiality", "integrity"},
                        Case{"none integrity [confidentiality]", "confidentiality"}, Case{"", ""},
                        Case{"none integrity", ""}, Case{"[unclosed", ""}}) {
    EXPECT_EQ(ActiveLockdownMode(c.text), c.mode) << c.text;
  }
}

// The real start-up step, in a child process of its own, since it drops the
// capabilities of whatever process runs it for good. Whether this machine
// grants the ports or not, the outcome must agree with itself.
TEST(RealPortAccessDeathTest, EitherHoldsTheGrantedPortsWithoutPrivilegeOrSaysWhyNot) {
  EXPECT_EXIT(
      {
        const PortAccessReport report = AcquirePortAccess(0x300);
        const PortGrant& grant = GrantedPorts();
        int status = 0;
        if (report.granted) {
          if (!report.message.empty() || !grant.Covers(0x220, 0x6C) || !grant.Covers(0x300, 4)) status = 1;
          // Touching a port the grant claims but the process lacks would
          // end the child with a signal, not with a status.
          LinuxPorts ports;
          static_cast<void>(ports.ReadByte(0x221));
        } else if (report.message.empty() || !grant.Empty()) {
          status = 2;
        }
        capng_get_caps_process();
        if (capng_have_capabilities(CAPNG_SELECT_CAPS) != CAPNG_NONE) status = 3;
        if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) status = 4;
        std::fprintf(stderr, "granted=%d status=%d %s\n", report.granted ? 1 : 0, status, report.message.c_str());
        std::_Exit(status);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sorvenna
