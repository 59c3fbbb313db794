#include "card/port_access.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "card/address_choices.h"
#include "card/interface_card.h"
#include "card/linux_ports.h"
#include "card/process_privileges.h"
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
  bool StartedHolding(PortRange range) override {
    log.push_back("probe " + Describe(range));
    return startedHolding.count(range.first) != 0;
  }
  std::string LockdownState() const override { return lockdown; }
  std::string ProgramPath() const override { return "/opt/sorvenna/bin/sorvenna"; }

  static std::string Describe(PortRange range) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%X+%u", static_cast<unsigned>(range.first), static_cast<unsigned>(range.count));
    return text;
  }

  bool instructions = true;
  std::map<std::uint16_t, int> refusals;   // by the first port of a request
  std::set<std::uint16_t> startedHolding;  // windows a launcher took, by their first port
  std::string lockdown;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

const std::vector<PortRange> kCardWindows{{0x220, 4}, {0x228, 4}, {0x230, 4}, {0x238, 4},
                                          {0x240, 4}, {0x248, 4}, {0x280, 4}, {0x288, 4}};

Log Requests(const std::vector<PortRange>& ranges) {
  Log log;
  for (const PortRange& range : ranges) log.push_back("request " + ScriptedSystem::Describe(range));
  return log;
}

TEST(PortGrantTaken, IsTheFourPortsOfEachDialogAddressAndNothingBetween) {
  ScriptedSystem system;
  PortGrant grant;
  grant.Add({0x60, 1});  // a previous grant does not linger

  const PortAccessReport report = AcquirePortAccess(system, grant);

  EXPECT_TRUE(report.granted);
  EXPECT_TRUE(report.message.empty()) << report.message;
  EXPECT_EQ(grant.Ranges(), kCardWindows);
  EXPECT_EQ(system.log, Requests(kCardWindows));
  for (const std::uint16_t base : AddressChoices) EXPECT_TRUE(grant.Covers(base, 4)) << base;
  // Between the windows lie other devices' ports: the second printer port
  // at 0x278, and whatever else a non-choice address would reach.
  for (const int port : {0x21F, 0x224, 0x227, 0x250, 0x276, 0x278, 0x27F, 0x28C, 0x1F7, 0x3F8}) {
    EXPECT_FALSE(grant.Covers(static_cast<std::uint16_t>(port), 1)) << port;
  }
}

TEST(StoredAddressMessage, SaysOnceThatANonChoiceGetsNoPort) {
  for (const std::uint16_t choice : AddressChoices) EXPECT_EQ(StoredAddressMessage(choice), "") << choice;
  struct Case {
    std::uint16_t address;
    const char* named;
  };
  for (const Case& c : {Case{0x276, "0x276"}, Case{0x222, "0x222"}, Case{0x1F5, "0x1F5"}, Case{0x3F8, "0x3F8"},
                        Case{0xFFFF, "0xFFFF"}, Case{0x000, "0x000"}}) {
    const std::string message = StoredAddressMessage(c.address);
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find("no card answers there"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

struct RefusalCase {
  const char* name;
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

  const PortAccessReport report = AcquirePortAccess(system, grant);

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
                    {{0x220, EPERM}},
                    "",
                    {"request 0x220+4", "probe 0x220+4"},
                    {"CAP_SYS_RAWIO", "sorvenna-card", "group sorvenna",
                     "sudo setcap cap_sys_rawio+ep /opt/sorvenna/bin/sorvenna"}},
        RefusalCase{"NoRawIoWithLockdownOff",
                    {{0x220, EPERM}},
                    "[none] integrity confidentiality",
                    {"request 0x220+4", "probe 0x220+4"},
                    {"sudo setcap cap_sys_rawio+ep"}},
        RefusalCase{"KernelLockdown",
                    {{0x220, EPERM}},
                    "none [integrity] confidentiality",
                    {"request 0x220+4", "probe 0x220+4"},
                    {"unavailable under kernel lockdown", "integrity"}},
        RefusalCase{
            "OtherError", {{0x220, ENOMEM}}, "", {"request 0x220+4"}, {std::generic_category().message(ENOMEM)}},
        RefusalCase{"NoPortAccessInTheSystem",
                    {{0x220, ENOSYS}},
                    "",
                    {"request 0x220+4"},
                    {"no access to I/O ports", std::generic_category().message(ENOSYS)}},
        RefusalCase{"LaterWindowRefused",
                    {{0x230, EPERM}},
                    "",
                    {"request 0x220+4", "request 0x228+4", "request 0x230+4", "release 0x220+4", "release 0x228+4",
                     "probe 0x220+4"},
                    {"CAP_SYS_RAWIO"}}),
    CaseName{});

// Started by the card launcher, which took the ports and gave up the
// capability before it executed the program: the refusal of a new request
// does not mean the ports are not held.
TEST(PortsStartedHolding, AreTheGrantWhenEveryWindowIsHeld) {
  ScriptedSystem system;
  system.refusals = {{0x220, EPERM}};
  for (const PortRange& window : kCardWindows) system.startedHolding.insert(window.first);
  PortGrant grant;

  const PortAccessReport report = AcquirePortAccess(system, grant);

  EXPECT_TRUE(report.granted);
  EXPECT_TRUE(report.message.empty()) << report.message;
  EXPECT_EQ(grant.Ranges(), kCardWindows);
  Log expected{"request 0x220+4"};
  for (const PortRange& window : kCardWindows) expected.push_back("probe " + ScriptedSystem::Describe(window));
  EXPECT_EQ(system.log, expected);
}

TEST(PortsStartedHolding, SomeWindowsHeldAreNoGrant) {
  ScriptedSystem system;
  system.refusals = {{0x220, EPERM}};
  system.startedHolding = {0x220, 0x228, 0x230};
  PortGrant grant;

  const PortAccessReport report = AcquirePortAccess(system, grant);

  EXPECT_FALSE(report.granted);
  EXPECT_TRUE(grant.Empty());
  EXPECT_NE(report.message.find("CAP_SYS_RAWIO"), std::string::npos) << report.message;
}

TEST(PortRefusal, WithoutPortInstructionsNothingIsAsked) {
  ScriptedSystem system;
  system.instructions = false;
  PortGrant grant;

  const PortAccessReport report = AcquirePortAccess(system, grant);

  EXPECT_FALSE(report.granted);
  EXPECT_TRUE(grant.Empty());
  EXPECT_TRUE(system.log.empty());
  EXPECT_NE(report.message.find("x86"), std::string::npos) << report.message;
}

TEST(ActiveLockdownMode, ReadsTheBracketedMode) {
  struct Case {
    const char* text;
    const char* mode;
  };
  for (const Case& c :
       {Case{"[none] integrity confidentiality", ""}, Case{"none [integrity] confidentiality", "integrity"},
        Case{"none integrity [confidentiality]", "confidentiality"}, Case{"", ""}, Case{"none integrity", ""},
        Case{"[unclosed", ""}}) {
    EXPECT_EQ(ActiveLockdownMode(c.text), c.mode) << c.text;
  }
}

// An address overlapping a held window (0x222 would put base+1 on 0x220's
// base+3 and the latch beside it) is no card address: the driver touches
// none of its ports. Here the windows are only recorded, not held, so a port
// instruction on one of them would end the child with a signal.
TEST(LinuxPortsDeathTest, OnlyTheEightDialogAddressesReachAPort) {
  EXPECT_EXIT(
      {
        PortGrant grant;
        for (const PortRange& window : kCardWindows) grant.Add(window);
        LinuxPorts ports{grant};
        InterfaceCard card(ports);
        int status = 0;
        for (const std::uint16_t choice : AddressChoices) {
          if (!ports.ReachesCardAt(choice)) status = 1;
        }
        for (const int address : {0x21D, 0x21F, 0x221, 0x222, 0x223, 0x226, 0x28B, 0x276, 0x1F5, 0x3F8, 0xFFFF}) {
          card.InterfaceAddress = static_cast<std::uint16_t>(address);
          if (ports.ReachesCardAt(card.InterfaceAddress) || card.CardPresent()) status = 2;
          card.WriteValves(0x05);
          card.WriteBase1Zero();
          card.WriteBase0One();
          if (card.ReadCount() != 0xFFFFFFFFu) status = 3;  // all ones: an empty bus
        }
        std::_Exit(status);
      },
      testing::ExitedWithCode(0), "");
}

// The real start-up step, in a child process of its own, since it drops the
// capabilities of whatever process runs it for good. Whether this machine
// grants the ports or not, the outcome must agree with itself.
TEST(RealPortAccessDeathTest, EitherHoldsTheWindowsWithoutPrivilegeOrSaysWhyNot) {
  EXPECT_EXIT(
      {
        const StartupAccess access = TakePortsAndDropPrivileges(true);
        const PortGrant& grant = GrantedPorts();
        int status = 0;
        if (access.ports.granted) {
          if (!access.ports.message.empty() || grant.Ranges() != kCardWindows) status = 1;
          // Touching a port the grant claims but the process lacks would
          // end the child with a signal, not with a status.
          LinuxPorts ports;
          static_cast<void>(ports.ReadByte(0x221));
        } else if (access.ports.message.empty() || !grant.Empty()) {
          status = 2;
        }
        if (!access.failure.empty()) status = 3;
        if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) status = 4;
        std::fprintf(stderr, "granted=%d status=%d %s\n", access.ports.granted ? 1 : 0, status,
                     access.ports.message.c_str());
        std::_Exit(status);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sorvenna
