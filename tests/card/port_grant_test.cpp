/*
 * Checks which runs of ports a PortGrant covers, and that a LinuxPorts reads all ones wherever its
 * grant lacks part of an access.
 */
#include "card/port_grant.h"

#include <gtest/gtest.h>

#include "card/linux_ports.h"

namespace sorvenna {
namespace {

TEST(PortGrant, CoversARunOnlyWhenEveryPortOfItIsHeld) {
  PortGrant grant;
  grant.Add({0x220, 4});
  // Starts where the first range ends, so a run may span both: 0x220 with width 6 is covered,
  // while width 7 reaches 0x226 and is not.
  grant.Add({0x224, 2});
  grant.Add({0xFFFE, 2});
  struct Case {
    std::uint16_t port;
    int width;
    bool covered;
  };
  for (const Case& c :
       {Case{0x220, 1, true}, Case{0x223, 1, true}, Case{0x21F, 1, false}, Case{0x226, 1, false}, Case{0x220, 2, true},
        Case{0x223, 2, true}, Case{0x225, 2, false}, Case{0x21F, 2, false}, Case{0x220, 6, true}, Case{0x220, 7, false},
        Case{0xFFFE, 2, true}, Case{0xFFFF, 1, true}, Case{0xFFFF, 2, false}, Case{0x220, 0, false}}) {
    EXPECT_EQ(grant.Covers(c.port, c.width), c.covered) << c.port << " width " << c.width;
  }
  grant.Clear();
  EXPECT_TRUE(grant.Empty());
  EXPECT_FALSE(grant.Covers(0x220, 1));
}

// Had these touched a port, the test process would not survive them: it
// holds no port permission.
TEST(LinuxPorts, OutsideItsGrantItIsAnEmptyBusAndTouchesNoPort) {
  PortGrant grant;
  grant.Add({0x220, 1});  // half of a word is no word
  LinuxPorts ports(grant);
  for (const std::uint16_t port :
       {std::uint16_t{0x221}, std::uint16_t{0x222}, std::uint16_t{0x80}, std::uint16_t{0xFFFF}}) {
    EXPECT_EQ(ports.ReadByte(port), 0xFF) << port;
    EXPECT_EQ(ports.ReadWord(port), 0xFFFF) << port;
    ports.WriteByte(port, 0);
  }
  // Both words include the held port 0x220, first as low byte, then as high byte; neither is
  // covered.
  EXPECT_EQ(ports.ReadWord(0x220), 0xFFFF);
  EXPECT_EQ(ports.ReadWord(0x21F), 0xFFFF);
}

TEST(LinuxPorts, WithoutTheStartUpStepItHoldsNoPort) {
  // Stops the test if the shared grant was already filled, since the accesses below would then
  // reach real ports.
  ASSERT_TRUE(GrantedPorts().Empty());
  LinuxPorts ports;
  EXPECT_EQ(ports.ReadByte(0x221), 0xFF);
  EXPECT_EQ(ports.ReadWord(0x220), 0xFFFF);
  ports.WriteByte(0x222, 0x05);
}

}  // namespace
}  // namespace sorvenna
