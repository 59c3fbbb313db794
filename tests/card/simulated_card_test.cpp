/*
 * Drives a simulated counter and latch card through raw port accesses and through the
 * InterfaceCard driver, mostly on a clock the test moves by hand. The clock lambda reads the
 * fixture's member now, so Advance changes what the next counter read returns without any waiting.
 * The tests fix which port accesses the card answers, which writes restart the counter, and when
 * the latched words change. The last test runs on the card's default clock, so it checks order and
 * a bound rather than exact counts.
 */
#include "card/simulated_card.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "card/interface_card.h"

namespace sorvenna {
namespace {

constexpr std::int64_t kCount = 10'000;  // nanoseconds per counter step

// A simulated card on a clock the test moves by hand.
class SimulatedCardTest : public testing::Test {
 protected:
  static constexpr std::uint16_t kBase = 0x240;

  SimulatedCardTest() { card.InterfaceAddress = kBase; }

  void Advance(std::int64_t nanoseconds) { now += nanoseconds; }
  // The order matters: the zero at base+1 arms the restart and the one at base+0 completes it.
  void Restart() {
    card.WriteBase1Zero();
    card.WriteBase0One();
  }

  // Declared before simulated, because members are built in this order and the card counts from
  // its own construction, which needs the clock's value at that moment.
  std::int64_t now = 7'000'000'123;  // the clock's epoch is no concern of the card
  SimulatedCard simulated{kBase, [this] { return now; }};
  InterfaceCard card{simulated};
};

TEST_F(SimulatedCardTest, AnswersItsIdentificationAtItsOwnBaseOnly) {
  // The direct neighbours 0x23F and 0x241 and the addresses eight ports to either side are among
  // these, so a card that decoded its address too loosely would be found here.
  for (const std::uint16_t address : {std::uint16_t{0x220}, std::uint16_t{0x238}, std::uint16_t{0x248},
                                      std::uint16_t{0x23F}, std::uint16_t{0x241}, std::uint16_t{0x288}}) {
    EXPECT_FALSE(card.CardPresentAt(address)) << address;
  }
  EXPECT_TRUE(card.CardPresentAt(kBase));
  EXPECT_EQ(simulated.ReadByte(kBase + 1), 0x4E);
}

TEST_F(SimulatedCardTest, EveryOtherAccessMeetsAnEmptyBus) {
  // 0x023F and kBase + 4 are the ports directly below and above the card's four.
  const std::uint16_t ports[] = {0x0000, 0x023F, kBase + 4, 0x0300, 0xFFFF};
  for (const std::uint16_t port : ports) {
    simulated.WriteByte(port, 0x4E);
    EXPECT_EQ(simulated.ReadByte(port), 0xFF) << port;
    EXPECT_EQ(simulated.ReadWord(port), 0xFFFF) << port;
  }
  // The card's own ports answer only the accesses it has a use for.
  EXPECT_EQ(simulated.ReadByte(kBase), 0xFF);
  EXPECT_EQ(simulated.ReadByte(kBase + 2), 0xFF);
  EXPECT_EQ(simulated.ReadByte(kBase + 3), 0xFF);
  EXPECT_EQ(simulated.ReadWord(kBase + 1), 0xFFFF);
  EXPECT_EQ(simulated.ReadWord(kBase + 3), 0xFFFF);
  EXPECT_EQ(simulated.Latch(), 0);
}

TEST_F(SimulatedCardTest, CountsFromConstructionUntilTheFirstRestart) {
  EXPECT_EQ(card.ReadCount(), 0u);
  // This is 1'239'999 ns, one short of 124 steps, so the count has to be cut off and not rounded.
  Advance(123 * kCount + kCount - 1);  // a step is counted only once complete
  EXPECT_EQ(card.ReadCount(), 123u);
  Advance(1);
  EXPECT_EQ(card.ReadCount(), 124u);
}

TEST_F(SimulatedCardTest, ARestartCountsUpFromZeroAtTheSecondWrite) {
  Advance(5'000'000'000);
  card.WriteBase1Zero();
  // 5 s are 500'000 steps, and these three more must still be counted although the restart is
  // already armed.
  Advance(3 * kCount);  // the counter goes on until the restart is complete
  EXPECT_EQ(card.ReadCount(), 500003u);
  card.WriteBase0One();
  EXPECT_EQ(card.ReadCount(), 0u);

  Advance(1'000'000'000);
  EXPECT_EQ(card.ReadCount(), 100000u);
  // Brings the time since the restart to 2^31 - 1 steps, so that the next step shows the count
  // passing the signed limit as an ordinary number.
  Advance(21474'836'470'000 - 1'000'000'000);
  EXPECT_EQ(card.ReadCount(), 2147483647u);
  Advance(kCount);
  EXPECT_EQ(card.ReadCount(), 2147483648u);
  Advance(2147483647 * kCount);  // 32 bits wide: past 2^32 - 1 counts it wraps
  EXPECT_EQ(card.ReadCount(), 4294967295u);
  Advance(kCount);
  EXPECT_EQ(card.ReadCount(), 0u);
}

TEST_F(SimulatedCardTest, OnlyTheTwoWritesInARowRestartTheCounter) {
  struct Write {
    std::uint16_t offset;
    std::uint8_t value;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
    bool restarts;
  };
  // Offsets are relative to the base. Offset 0x100 lies outside the card, so the pair still counts
  // as unbroken, while a write to base+2 or base+3 comes between its halves.
  const std::vector<Case> cases{
      {"the pair", {{1, 0}, {0, 1}}, true},
      {"a repeated zero re-arms", {{1, 0}, {1, 0}, {0, 1}}, true},
      {"a write to another port of the bus is not seen", {{1, 0}, {0x100, 7}, {0, 1}}, true},
      {"one alone", {{0, 1}}, false},
      {"the zero alone", {{1, 0}}, false},
      {"the wrong order", {{0, 1}, {1, 0}}, false},
      {"a latch write between", {{1, 0}, {2, 5}, {0, 1}}, false},
      {"another value at base+1", {{1, 3}, {0, 1}}, false},
      {"another value at base+0", {{1, 0}, {0, 2}}, false},
      {"another value then the one", {{1, 0}, {0, 2}, {0, 1}}, false},
      {"a write to base+3 between", {{1, 0}, {3, 0}, {0, 1}}, false},
  };
  for (const Case& c : cases) {
    // Each case gets a new card, so a restart left half armed by one case cannot complete in the
    // next. The clock runs on between cases, which does no harm because each card counts from its
    // own construction.
    SimulatedCard fresh(kBase, [this] { return now; });
    InterfaceCard driver(fresh);
    driver.InterfaceAddress = kBase;
    // Two steps make the outcomes differ: the count reads 0 after a restart and 2 without one.
    Advance(2 * kCount);
    for (const Write& write : c.writes) fresh.WriteByte(static_cast<std::uint16_t>(kBase + write.offset), write.value);
    EXPECT_EQ(driver.ReadCount(), c.restarts ? 0u : 2u) << c.name;
  }
}

TEST_F(SimulatedCardTest, ReadsBetweenThePairDoNotBreakIt) {
  // Without this advance the count would be 0 whether or not the restart worked.
  Advance(9 * kCount);
  card.WriteBase1Zero();
  EXPECT_TRUE(card.CardPresent());
  card.ReadCount();
  card.WriteBase0One();
  EXPECT_EQ(card.ReadCount(), 0u);
}

TEST_F(SimulatedCardTest, TheLowWordReadLatchesTheHighWord) {
  // The count is now 0x0001FFFF. One step later it is 0x00020000, and a high word read live would
  // join the old low word to make 0x0002FFFF, a value the counter was nowhere near.
  Advance(0x1FFFF * kCount);
  EXPECT_EQ(simulated.ReadWord(kBase), 0xFFFF);
  Advance(kCount);  // the counter carries into its high word meanwhile
  EXPECT_EQ(simulated.ReadWord(kBase + 2), 0x0001);
  EXPECT_EQ(simulated.ReadWord(kBase + 2), 0x0001);
  EXPECT_EQ(simulated.ReadWord(kBase), 0x0000);
  EXPECT_EQ(simulated.ReadWord(kBase + 2), 0x0002);
}

TEST_F(SimulatedCardTest, TheLatchHoldsTheLastMaskWritten) {
  card.WriteValves(0x05);
  EXPECT_EQ(simulated.Latch(), 0x05);
  Restart();
  EXPECT_TRUE(card.CardPresent());
  // This port is base+2 of a card at 0x220.
  simulated.WriteByte(0x222, 0x0F);  // a latch at another card's address
  EXPECT_EQ(simulated.Latch(), 0x05);
  card.WriteValves(0x0A);
  EXPECT_EQ(simulated.Latch(), 0x0A);
  card.WriteValves(0xF3);  // the byte goes to the latch unchanged
  EXPECT_EQ(simulated.Latch(), 0xF3);
}

TEST_F(SimulatedCardTest, TheObserverSeesEachLatchWriteWithItsInstant) {
  std::vector<std::tuple<std::uint8_t, std::int64_t, std::int64_t>> seen;
  simulated.SetLatchObserver([&seen](std::uint8_t mask, std::int64_t nanoseconds, std::int64_t counts) {
    seen.emplace_back(mask, nanoseconds, counts);
  });
  // Sets the count since construction apart from the count since the restart: the first latch
  // write must report 25 steps, not 65.
  Advance(40 * kCount);
  Restart();
  const std::int64_t restartAt = now;
  // The odd 5 ns must come through in the reported instant, while the count drops them.
  Advance(25 * kCount + 5);
  card.WriteValves(0x03);
  Advance(kCount);
  // A zero alone restarts nothing, so the write after it must still report 26 counts.
  card.WriteBase1Zero();
  card.WriteValves(0x00);
  EXPECT_TRUE(card.CardPresent());

  using Seen = std::tuple<std::uint8_t, std::int64_t, std::int64_t>;
  EXPECT_EQ(seen,
            (std::vector<Seen>{{0x03, restartAt + 25 * kCount + 5, 25}, {0x00, restartAt + 26 * kCount + 5, 26}}));
}

TEST(SimulatedCardOnTheSteadyClock, SitsAt0x220AndNeverCountsBack) {
  SimulatedCard simulated;
  InterfaceCard card(simulated);
  EXPECT_EQ(simulated.Base(), 0x220);
  ASSERT_TRUE(card.CardPresent());
  card.WriteBase1Zero();
  card.WriteBase0One();
  std::uint32_t previous = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t count = card.ReadCount();
    // Equal counts are allowed, since two reads may fall within one 10 µs step.
    ASSERT_GE(count, previous);
    previous = count;
  }
  // 6'000'000 steps of 10 µs are 60 s.
  EXPECT_LT(previous, 6'000'000u) << "a freshly restarted counter reads seconds, not hours";
}

}  // namespace
}  // namespace sorvenna
