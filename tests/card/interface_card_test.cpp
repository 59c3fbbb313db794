#include "card/interface_card.h"

#include <gtest/gtest.h>

#include <vector>

#include "card/linux_ports.h"
#include "card/test_card.h"
#include "support/case_name.h"

namespace sorvenna {
namespace {

// Passes every access on to a test card and notes the order of the word reads.
class ReadOrderProbe final : public PortBus {
 public:
  explicit ReadOrderProbe(TestCard& card) : card_(card) {}
  std::uint8_t ReadByte(std::uint16_t port) override { return card_.ReadByte(port); }
  void WriteByte(std::uint16_t port, std::uint8_t value) override { card_.WriteByte(port, value); }
  std::uint16_t ReadWord(std::uint16_t port) override {
    wordReads.push_back(port);
    return card_.ReadWord(port);
  }
  std::vector<std::uint16_t> wordReads;

 private:
  TestCard& card_;
};

TEST(InterfaceCardCounter, ReadsTheLowWordFirstAndTheHighWordFromTheSameReading) {
  TestCard testCard;
  ReadOrderProbe probe(testCard);
  InterfaceCard card(probe);
  // The test card latches the high word on the low-word read, so a driver
  // that read the high word first would pair it with the previous reading.
  testCard.QueueCounts({0x0001FFFF, 0x00020000, 0xFFFF0000, 0x8000FFFF});

  std::vector<std::uint32_t> counts;
  for (int i = 0; i < 4; ++i) counts.push_back(card.ReadCount());

  EXPECT_EQ(counts, (std::vector<std::uint32_t>{0x0001FFFF, 0x00020000, 0xFFFF0000, 0x8000FFFF}));
  EXPECT_EQ(probe.wordReads, (std::vector<std::uint16_t>{0x220, 0x222, 0x220, 0x222, 0x220, 0x222, 0x220, 0x222}));
  EXPECT_TRUE(testCard.Writes().empty());
}

TEST(InterfaceCardPresence, AnswersOnlyWhereTheIdentificationReadsN) {
  TestCard testCard(0x240);
  InterfaceCard card(testCard);

  EXPECT_TRUE(card.CardPresentAt(0x240));
  EXPECT_FALSE(card.CardPresentAt(0x220));
  EXPECT_FALSE(card.CardPresentAt(0x23F));
  EXPECT_FALSE(card.CardPresent()) << "InterfaceAddress is still 0x220";
  card.InterfaceAddress = 0x240;
  EXPECT_TRUE(card.CardPresent());

  testCard.RemoveCard();
  EXPECT_FALSE(card.CardPresentAt(0x240));
  // Any other byte at base+1 is no card; the byte 0x4E is one wherever it is read.
  testCard.SetByte(0x241, 0x4F);
  EXPECT_FALSE(card.CardPresentAt(0x240));
  testCard.SetByte(0x301, 0x4E);
  EXPECT_TRUE(card.CardPresentAt(0x300));
  EXPECT_TRUE(testCard.Writes().empty()) << "the presence test writes nothing";
}

// What the error box says under its text, by backend: the real ports tell a
// port the process may not touch from a card that is not there.
TEST(InterfaceCardFault, SaysWhyNoCardAnswersAtTheAddress) {
  PortGrant cardAt220;
  cardAt220.Add({0x220, kCardPortCount});
  LinuxPorts noPorts{PortGrant{}};
  LinuxPorts somePorts{cardAt220};
  TestCard absent;
  absent.RemoveCard();
  struct Case {
    PortBus* bus;
    std::uint16_t address;
    const char* cause;
  };
  for (const Case& c : {Case{&noPorts, 0x220, "No permission for the ports at 0x220."},
                        Case{&somePorts, 0x220, "Nothing answers at the address 0x220."},
                        Case{&somePorts, 0x2A0, "No permission for the ports at 0x2A0."},
                        Case{&somePorts, 0x221, "No permission for the ports at 0x221."},
                        Case{&absent, 0x240, "Nothing answers at the address 0x240."}}) {
    InterfaceCard card(*c.bus);
    card.InterfaceAddress = c.address;
    EXPECT_EQ(card.WhyNoAnswer().Text(), c.cause);
  }
  EXPECT_TRUE(absent.Writes().empty());
}

TEST(InterfaceCardAddress, ANewAddressAppliesAtTheVeryNextAccess) {
  TestCard testCard(0x280);
  testCard.SetCount(100000);
  InterfaceCard card(testCard);

  // Nothing answers at 0x220: both words read as an empty bus, all ones.
  EXPECT_EQ(card.ReadCount(), 0xFFFFFFFFu);
  card.WriteValves(0x01);

  card.InterfaceAddress = 0x280;
  EXPECT_EQ(card.ReadCount(), 100000u);
  card.WriteValves(0x02);

  EXPECT_EQ(testCard.Writes(), (std::vector<TestCard::Write>{{0x222, 0x01}, {0x282, 0x02}}));
}

struct WriteCase {
  const char* name;
  void (*operation)(InterfaceCard&);
  std::uint16_t offset;
  std::uint8_t value;
};

class CardWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(CardWrites, GoToTheirPortOfTheCurrentAddress) {
  for (const std::uint16_t base : {std::uint16_t{0x220}, std::uint16_t{0x288}, std::uint16_t{0x300}}) {
    TestCard testCard(base);
    InterfaceCard card(testCard);
    card.InterfaceAddress = base;

    GetParam().operation(card);

    const TestCard::Write expected{static_cast<std::uint16_t>(base + GetParam().offset), GetParam().value};
    EXPECT_EQ(testCard.Writes(), std::vector<TestCard::Write>{expected}) << "base " << base;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachWrite, CardWrites,
    testing::Values(WriteCase{"WriteValves05", [](InterfaceCard& c) { c.WriteValves(0x05); }, 2, 0x05},
                    WriteCase{"WriteValves0A", [](InterfaceCard& c) { c.WriteValves(0x0A); }, 2, 0x0A},
                    WriteCase{"WriteBase1Zero", [](InterfaceCard& c) { c.WriteBase1Zero(); }, 1, 0x00},
                    WriteCase{"WriteBase0One", [](InterfaceCard& c) { c.WriteBase0One(); }, 0, 0x01}),
    CaseName{});

}  // namespace
}  // namespace sorvenna
