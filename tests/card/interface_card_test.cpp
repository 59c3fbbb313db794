#include "card/interface_card.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

std::int64_t CountFromWords(std::uint16_t high, std::uint16_t low) {
  return static_cast<std::int64_t>((std::uint32_t{high} << 16) | low);
}

struct CounterCase {
  const char* name;
  std::uint16_t high;
  std::uint16_t low;
  std::int32_t signedCount;
  long double seconds;
};

class CounterReadings : public testing::TestWithParam<CounterCase> {};

TEST_P(CounterReadings, GiveSignedTenMicrosecondCountsAsFloat48Seconds) {
  const CounterCase& c = GetParam();
  TestCard testCard;
  testCard.SetCount(CountFromWords(c.high, c.low));
  InterfaceCard card(testCard);

  const Float48 seconds = card.ReadSeconds();

  const auto expected = Float48::TryEncode(static_cast<long double>(c.signedCount) * 0.00001L);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(seconds.bytes, expected->bytes);
  // Independently of how the product is formed: the reading is the decimal
  // number of seconds to within Float48's precision.
  EXPECT_LE(std::fabs(seconds.Value() - c.seconds), std::fabs(c.seconds) * 0x1p-39L);
}

INSTANTIATE_TEST_SUITE_P(
    HighAndLowWords, CounterReadings,
    testing::Values(CounterCase{"FullLowWord", 0x0000, 0xFFFF, 65535, 0.65535L},
                    CounterCase{"OneInTheHighWord", 0x0001, 0x0000, 65536, 0.65536L},
                    CounterCase{"LargestPositive", 0x7FFF, 0xFFFF, 2147483647, 21474.83647L},
                    CounterCase{"MostNegative", 0x8000, 0x0000, -2147483647 - 1, -21474.83648L},
                    CounterCase{"MinusOneCount", 0xFFFF, 0xFFFF, -1, -0.00001L},
                    CounterCase{"OneCount", 0x0000, 0x0001, 1, 0.00001L}),
    CaseName{});

TEST(InterfaceCardCounter, ZeroCountReadsAsZeroSeconds) {
  TestCard testCard;
  InterfaceCard card(testCard);
  EXPECT_TRUE(card.ReadSeconds().IsZero());
}

TEST(InterfaceCardCounter, ReadsTheLowWordFirstAndTheHighWordFromTheSameReading) {
  TestCard testCard;
  ReadOrderProbe probe(testCard);
  InterfaceCard card(probe);
  // The test card latches the high word on the low-word read, so a driver
  // that read the high word first would pair it with the previous reading.
  testCard.QueueCounts({0x0001FFFF, 0x00020000});

  const Float48 first = card.ReadSeconds();
  const Float48 second = card.ReadSeconds();

  EXPECT_EQ(probe.wordReads, (std::vector<std::uint16_t>{0x220, 0x222, 0x220, 0x222}));
  EXPECT_EQ(first.bytes, Float48::TryEncode(0x0001FFFF * 0.00001L)->bytes);
  EXPECT_EQ(second.bytes, Float48::TryEncode(0x00020000 * 0.00001L)->bytes);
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

TEST(InterfaceCardAddress, ANewAddressAppliesAtTheVeryNextAccess) {
  TestCard testCard(0x280);
  testCard.SetCount(100000);
  InterfaceCard card(testCard);

  // Nothing answers at 0x220: both words read as an empty bus, all ones.
  EXPECT_EQ(card.ReadSeconds().bytes, Float48::TryEncode(-0.00001L)->bytes);
  card.WriteValves(0x01);

  card.InterfaceAddress = 0x280;
  EXPECT_EQ(card.ReadSeconds().bytes, Float48::TryEncode(1.0L)->bytes);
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
