#include "card/run_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "card/test_card.h"

namespace sorvenna {
namespace {

constexpr std::int64_t kSignedTop = 2'147'483'647;     // 21474.83647 s
constexpr std::int64_t kWrap = std::int64_t{1} << 32;  // 42949.67296 s
constexpr std::int64_t kStride = 5'500;                // a timer period, 55 ms

Float48 SecondsOf(std::int64_t counts) { return *Float48::TryEncode(static_cast<long double>(counts) * 0.00001L); }

// How a run read the counter before it was carried on past 32 bits: the
// count as a signed number times the extended value nearest to 0.00001.
Float48 SignedReading(std::int64_t counts) {
  return *Float48::TryEncode(static_cast<long double>(static_cast<std::int32_t>(counts)) * 0.00001L);
}

class RunCounterTest : public testing::Test {
 protected:
  RunCounterTest() { counter.Restart(); }

  std::optional<Float48> ReadAt(std::int64_t counts) {
    card.SetCount(counts);
    return counter.ReadSeconds();
  }
  // A reading the card answers, or a sentinel no reading gives.
  Float48 TakenAt(std::int64_t counts) { return ReadAt(counts).value_or(kNoTime); }

  static inline const Float48 kNoTime = SecondsOf(-1);
  // Readings a run would take on its way to `counts`, the last one there.
  void WalkTo(std::int64_t from, std::int64_t counts) {
    for (std::int64_t at = from; at < counts; at += kStride) ReadAt(at);
    ReadAt(counts);
  }

  TestCard card;
  InterfaceCard driver{card};
  RunCounter counter{driver};
};

TEST_F(RunCounterTest, RestartWritesTheRestartPairAndCountsFromZero) {
  WalkTo(0, 3 * kStride);
  ASSERT_EQ(TakenAt(3 * kStride).bytes, SecondsOf(3 * kStride).bytes);
  card.ClearWrites();
  counter.Restart();
  EXPECT_EQ(card.Writes(), (std::vector<TestCard::Write>{{0x221, 0}, {0x220, 1}}));
  EXPECT_EQ(TakenAt(25).bytes, SecondsOf(25).bytes);
}

TEST_F(RunCounterTest, ReadingsUpToTheSignedTopAreTheSignedReadingsToTheByte) {
  // Every 997th count from 0 to the top, and every count near both ends.
  std::vector<std::int64_t> counts;
  for (std::int64_t c = 0; c <= 70'000; ++c) counts.push_back(c);
  for (std::int64_t c = 70'000; c < kSignedTop - 70'000; c += 997) counts.push_back(c);
  for (std::int64_t c = kSignedTop - 70'000; c <= kSignedTop; ++c) counts.push_back(c);
  long mismatches = 0;
  for (const std::int64_t c : counts) {
    if (TakenAt(c).bytes != SignedReading(c).bytes && mismatches++ == 0) ADD_FAILURE() << "first mismatch at " << c;
  }
  EXPECT_EQ(mismatches, 0);
}

struct DecimalCase {
  std::int64_t counts;
  long double seconds;
};

// Independently of how the product is formed: the reading is the decimal
// number of seconds to within Float48's precision, before and after the wraps.
TEST_F(RunCounterTest, ReadingsAreTheDecimalSecondsPastBothWraps) {
  const DecimalCase cases[] = {
      {1, 0.00001L},
      {65'535, 0.65535L},
      {65'536, 0.65536L},
      {kSignedTop, 21474.83647L},
      {kSignedTop + 1, 21474.83648L},
      {kWrap - 2, 42949.67294L},  // all ones, the count before the wrap, reads as no card
      {kWrap, 42949.67296L},
      {kWrap + 65'536, 42950.32832L},
      {10'000'000'000, 100000.0L},
      {3 * kWrap + 12'345, 128849.14233L},
  };
  std::int64_t at = 0;
  for (const DecimalCase& c : cases) {
    WalkTo(at, c.counts);
    at = c.counts;
    const long double seconds = TakenAt(c.counts).Value();
    EXPECT_LE(std::fabs(seconds - c.seconds), c.seconds * 0x1p-39L) << c.counts;
  }
}

// At 100,000 s a Float48 step is 2^-23 s, about 0.12 us: each 10 us count
// still reads as a value of its own, within half a step of its instant.
TEST_F(RunCounterTest, At100000SecondsEveryCountReadsDistinctlyWithinHalfAFloat48Step) {
  constexpr std::int64_t kAt = 10'000'000'000;
  const long double step = 0x1p-23L;
  const auto above = Float48::TryEncode(100000.0L + step);
  ASSERT_EQ(above->Value() - 100000.0L, step) << "the step of Float48 at 100,000 s";
  std::printf("[ figures  ] Float48 step at 100,000 s: %.3Lf us, one count: 10 us\n", step * 1e6L);
  WalkTo(0, kAt);
  long double previous = TakenAt(kAt).Value();
  for (std::int64_t c = kAt + 1; c <= kAt + 100'000; ++c) {
    const long double seconds = TakenAt(c).Value();
    ASSERT_GT(seconds, previous) << c;
    ASSERT_LE(std::fabs(seconds - static_cast<long double>(c) / 100'000.0L), step / 2) << c;
    previous = seconds;
  }
}

// What the counter reads after each reading of the card, in counts since
// the restart; kNone where the card does not answer.
struct Reading {
  std::int64_t card;  // the card reads its low 32 bits
  std::int64_t run;
};
constexpr std::int64_t kNone = -1;

struct ReadingsCase {
  const char* name;
  std::int64_t from;  // where the run's readings stand when the case begins
  std::vector<Reading> readings;
};

void PrintTo(const ReadingsCase& c, std::ostream* out) { *out << c.name; }

class Readings : public RunCounterTest, public testing::WithParamInterface<ReadingsCase> {};

TEST_P(Readings, FollowTheCardOrGiveNoTimeOrHoldWhereItJumped) {
  const ReadingsCase& c = GetParam();
  WalkTo(0, c.from);
  for (const Reading& r : c.readings) {
    EXPECT_EQ(TakenAt(r.card).bytes, SecondsOf(r.run).bytes) << "card 0x" << std::hex << r.card;
  }
}

constexpr std::int64_t kAllOnes = 0xFFFFFFFF;
constexpr std::int64_t kLongest = RunCounter::kLongestStep;
// Well past the signed top, with the high word far from all ones.
constexpr std::int64_t kLate = 3'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, Readings,
    testing::Values(
        ReadingsCase{
            "SilentCardGivesNoTimeThenGoesOnFromItsCount", 100, {{kAllOnes, kNone}, {kAllOnes, kNone}, {900, 900}}},
        ReadingsCase{"SilentCardPastTheSignedTop", kLate, {{kAllOnes, kNone}, {kLate + 5'500, kLate + 5'500}}},
        ReadingsCase{
            "SilentCardAcrossTheWrap", kWrap - 5'500, {{kAllOnes, kNone}, {kAllOnes, kNone}, {100, kWrap + 100}}},
        ReadingsCase{"HighWordFallenSilent", 100, {{0xFFFF0123, kNone}, {200, 200}}},
        ReadingsCase{"HighWordFallenSilentPastTheSignedTop", kLate, {{0xFFFF0123, kNone}, {kLate + 200, kLate + 200}}},
        ReadingsCase{"HighWordOfAllOnesReachedThroughFFFE",
                     0xFFFD0000,
                     {{0xFFFF1000, kNone},
                      {0xFFFE0000, 0xFFFE0000},
                      {0xFFFEF000, 0xFFFEF000},
                      {0xFFFF0010, 0xFFFF0010},
                      {0x20, kWrap + 0x20}}},
        // The card falls silent between the two words in the 0.66 s before the wrap.
        ReadingsCase{"HighWordFallenSilentJustBeforeTheWrap",
                     0xFFFE0100,
                     {{0xFFFF1000, kNone}, {0xFFFE2000, 0xFFFE2000}, {0x0100, kWrap + 0x0100}}},
        // The card answers again between the two words: the low word read all
        // ones, a reading up to 0.66 s ahead that no test can tell from time.
        ReadingsCase{
            "LowWordFallenSilentIsMadeUpOnceTheCounterPassesIt",
            0x05F51000,
            {{0x05F5FFFF, 0x05F5FFFF}, {0x05F52000, 0x05F5FFFF}, {0x05F5F000, 0x05F5FFFF}, {0x05F60100, 0x05F60100}}},
        ReadingsCase{"LowWordFallenSilentJustAfterTheWrap",
                     kWrap - 0x100,
                     {{0x0000FFFF, kWrap + 0xFFFF}, {0x00000200, kWrap + 0xFFFF}, {0x00010300, kWrap + 0x10300}}},
        ReadingsCase{"StepBackIsANewBase", 500'000, {{400'000, 500'000}, {450'000, 550'000}}},
        ReadingsCase{"RestartedCounterPastTheSignedTopIsANewBase", kLate, {{1'000, kLate}, {6'500, kLate + 5'500}}},
        // In the second half of the circle a restart to 0 looks like a step forward of hours.
        ReadingsCase{"RestartedCounterNearTheWrapIsANewBase",
                     kWrap - 100'000'000,
                     {{1'000, kWrap - 100'000'000}, {6'500, kWrap - 100'000'000 + 5'500}}},
        ReadingsCase{
            "JumpOfMoreThanTheLongestStepIsANewBase", 100, {{100 + kLongest + 1, 100}, {150 + kLongest + 1, 150}}},
        ReadingsCase{"JumpOfTheLongestStepIsTime", 100, {{100 + kLongest, 100 + kLongest}}}),
    [](const testing::TestParamInfo<ReadingsCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sorvenna
