/*
 * Exercises CompileSchedule, which turns four comma-separated valve texts, a cycle time, a cycle
 * count and two pixel edges into event times, valve masks, a total time and a scale. Each text
 * alternates off and on phases in seconds, starting with off, and valves 1 to 4 own the mask
 * values 1, 2, 4 and 8. For small inputs ExpectTable compares the whole result with a written-out
 * table. Inputs that fill the table go through ExpectInvariants, which needs a positive cycle
 * time, and random ones also through ExpectMatchesModel, which sets the result against a separate
 * model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/schedule.h"
#include "support/schedule_model.h"

namespace sorvenna {
namespace {

// The edges lie 960 pixels apart, so the default 3 cycles of 20 s give 960 / 60 = 16 pixels per
// second with no rounding.
constexpr std::int16_t kLeft = 20;
constexpr std::int16_t kRight = 980;

// The result of TryEncode is dereferenced unchecked, so the value must be one that Float48 can
// store. Cases beyond that range hand the number to the compiler as text instead.
Float48 F(long double value) { return *Float48::TryEncode(value); }

// The default cycle of 20 s is what puts the entry 20 into the expected tables below; a test that
// passes another cycle time must expect that one instead.
TMethod MakeMethod(const std::array<std::string, 4>& texts, Float48 cycleTime = F(20.0L), std::int16_t cycleCount = 3) {
  TMethod method;
  for (std::size_t v = 0; v < 4; ++v) method.ValveTimes[v].Assign(texts[v]);
  method.CycleTime = cycleTime;
  method.CycleCount.Set(cycleCount);
  return method;
}

// The held entries from index 0 up to, not including, the 0.0 that ends the
// list; everything from there to index 100 must be zero.
void ExpectTable(const Schedule& schedule, const std::vector<Float48>& times, const std::vector<std::uint8_t>& masks) {
  // Unequal lists would let masks[i] run past its end below. ASSERT leaves only this helper; the
  // calling test goes on.
  ASSERT_EQ(times.size(), masks.size());
  // The loop covers the whole array and not just the held part, so a value left behind after the
  // end of the list fails too.
  for (std::size_t i = 0; i < kEventEntries; ++i) {
    const bool held = i < times.size();
    // Bytes are compared instead of values, so a time that is off by its last bit is already a
    // failure.
    EXPECT_EQ(schedule.EventTimes[i].bytes, held ? times[i].bytes : Float48{}.bytes) << "time at " << i;
    EXPECT_EQ(schedule.EventStates[i], held ? masks[i] : 0) << "mask at " << i;
  }
}

// Each literal is rounded to Float48 once, by F. A sum that the compiler rounds on the way can
// differ from that, which is why 0.1 + 0.6 has a byte constant of its own.
std::vector<Float48> Times(std::initializer_list<long double> values) {
  std::vector<Float48> times;
  for (const long double v : values) times.push_back(F(v));
  return times;
}

// masks[i] holds from times[i] until times[i + 1], and both lists leave out the closing 0.0. With
// "2,6" and "5,3", valve 1 is on from 2 to 8 and valve 2 from 5 to 8, so the masks at 0, 2, 5 and
// 8 are 0, 1, 3 and 0.
struct TableCase {
  const char* name;
  std::array<std::string, 4> texts;
  std::vector<Float48> times;
  std::vector<std::uint8_t> masks;
};

// The last two constants differ only in their second byte, 33 against 34, because the sum adds
// rounded operands. Valve 2 ends at the first of them and valve 1 at the second, so the table has
// to keep both instants, with mask 1 between them.
const Float48 kPointOne = Float48::FromBytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C});
const Float48 kPointSeven = Float48::FromBytes({0x80, 0x33, 0x33, 0x33, 0x33, 0x33});
const Float48 kPointOnePlusPointSix = Float48::FromBytes({0x80, 0x34, 0x33, 0x33, 0x33, 0x33});

// A token that is unreadable, negative or out of range counts as 0 but keeps its place, so off and
// on do not swap: "1a,5" is off for 0 s and then on until 5. Entries with equal masks are not
// joined: "1,5,,3" keeps the instant 6 although the valve stays on through it. Instants past the
// cycle end are held as well, such as 25 for "15,10", where the cycle end at 20 splits the on
// phase.
const std::vector<TableCase> kTableCases = {
    // The worked examples, cycle time 20 s.
    {"default method", {"1,5", "", "", ""}, Times({0, 1, 6, 20}), {0, 1, 0, 0}},
    {"shared instant", {"2,6", "5,3", "", ""}, Times({0, 2, 5, 8, 20}), {0, 1, 3, 0, 0}},
    {"on past the cycle end", {"15,10", "", "", ""}, Times({0, 15, 20, 25}), {0, 1, 1, 0}},
    {"on from the cycle start", {"0,5,10,5", "", "", ""}, Times({0, 5, 15, 20}), {1, 0, 1, 0}},
    {"empty third token", {"1,5,,3", "", "", ""}, Times({0, 1, 6, 9, 20}), {0, 1, 1, 0, 0}},
    {"on phase of length 0", {"1,0,4", "", "", ""}, Times({0, 1, 5, 20}), {0, 0, 0, 0}},
    // Token rules.
    {"spaces anywhere", {"  1 ,  5  ", "", "", ""}, Times({0, 1, 6, 20}), {0, 1, 0, 0}},
    {"trailing comma", {"1,5,", "", "", ""}, Times({0, 1, 6, 20}), {0, 1, 0, 0}},
    {"token judged by its first 20 characters",
     {"1.000000000000000000a,5", "", "", ""},
     Times({0, 1, 6, 20}),
     {0, 1, 0, 0}},
    {"digit and letter", {"1a,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"digits missing on one side of the point", {".5,5.", "", "", ""}, Times({0, 0.5L, 5.5L, 20}), {0, 1, 0, 0}},
    {"exponent", {"1e1,1E0,25e-1,5E+0", "", "", ""}, Times({0, 10, 11, 13.5L, 18.5L, 20}), {0, 1, 0, 1, 0, 0}},
    {"exponent without digits", {"1e,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"letters only", {"abc,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"lone plus sign and signed number", {"+,+5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"second decimal point", {"1.2.3,4", "", "", ""}, Times({0, 4, 20}), {1, 0, 0}},
    {"tab is not removed", {"1\t,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"instant at the cycle end merges", {"20,5", "", "", ""}, Times({0, 20, 25}), {0, 1, 0}},
    {"on at the start and past the end", {"0,5,10,10", "", "", ""}, Times({0, 5, 15, 20, 25}), {1, 0, 1, 1, 0}},
    {"two valves reach the same instant", {"2,6", "4,4", "", ""}, Times({0, 2, 4, 8, 20}), {0, 1, 3, 0, 0}},
    {"later valve splits earlier phases",
     {"1,10", "", "3,2", "0,4"},
     Times({0, 1, 3, 4, 5, 11, 20}),
     {8, 9, 13, 5, 1, 0, 0}},
    {"all empty", {"", "", "", ""}, Times({0, 20}), {0, 0}},
    {"all spaces", {"   ", " ", "", "    "}, Times({0, 20}), {0, 0}},
    {"only commas", {",,,", "", "", ""}, Times({0, 20}), {0, 0}},
    {"decimal sums reach the same instant twice",
     {"0.1,0.6", "0,0.7", "", ""},
     {F(0), kPointOne, kPointSeven, kPointOnePlusPointSix, F(20)},
     {2, 3, 1, 0, 0}},
    // Negative tokens count as phases of length 0.
    {"negative first token", {"-3,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"negative on phase", {"2,-1,4", "", "", ""}, Times({0, 2, 6, 20}), {0, 0, 0, 0}},
    {"negative off phase joins two on phases", {"4,6,-2,3", "", "", ""}, Times({0, 4, 10, 13, 20}), {0, 1, 1, 0, 0}},
    {"negative zero", {"-0,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    // Values beyond the Float48 range.
    {"token too large to store", {"1e39,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"token beyond the long double range", {"1e5000,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"token too small to store", {"1e-50,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
    {"sum too large to store is given up", {"1e38,1e38,1,1e38", "", "", ""}, Times({0, 20, 1e38L}), {0, 0, 0}},
    {"largest value still stored", {"1.7014118346031e38", "", "", ""}, {F(0), F(20), F(Float48::kLargest)}, {0, 0, 0}},
    {"token rounding up out of range", {"1.7014118346040e38,5", "", "", ""}, Times({0, 5, 20}), {1, 0, 0}},
};

TEST(ScheduleCompilerTable, CompilesEachCase) {
  for (const TableCase& c : kTableCases) {
    // ExpectTable reports only indices, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    ExpectTable(CompileSchedule(MakeMethod(c.texts), kLeft, kRight), c.times, c.masks);
  }
}

TEST(ScheduleCompilerTable, TextBeyondHundredCharactersIsIgnored) {
  // A foreign file can leave a valve field without its NUL: the 101st
  // character must not become part of the last token.
  TMethod method = MakeMethod({"", "", "", ""});
  // The text fills indices 0 to 99 with 2 + 97 + 1 characters. If the byte at index 100 were read
  // too, the last token would become 57 and the valve would stay on until 58 instead of 6.
  std::string text = "1," + std::string(97, ' ') + "5";
  ASSERT_EQ(text.size(), 100u);
  std::copy(text.begin(), text.end(), method.ValveTimes[0].bytes.begin());
  method.ValveTimes[0].bytes[100] = '7';
  ExpectTable(CompileSchedule(method, kLeft, kRight), Times({0, 1, 6, 20}), {0, 1, 0, 0});
}

TEST(ScheduleCompilerTable, EveryCallStartsAfresh) {
  // The first schedule has more instants than the second and holds 3 at index 2, where the second
  // holds 6. The inequality shows that the two really differ; the full comparison then shows that
  // nothing of the first remains.
  const Schedule first = CompileSchedule(MakeMethod({"1,2,3,4", "5,5", "", "0,1"}), kLeft, kRight);
  const Schedule second = CompileSchedule(MakeMethod({"1,5", "", "", ""}), kLeft, kRight);
  EXPECT_NE(first.EventTimes[2].bytes, second.EventTimes[2].bytes);
  ExpectTable(second, Times({0, 1, 6, 20}), {0, 1, 0, 0});
}

// left and right are pixel edges, and the last two fields are the expected results.
struct ScaleCase {
  const char* name;
  Float48 cycleTime;
  std::int16_t cycleCount;
  std::int16_t left, right;
  Float48 totalTime;
  Float48 pixelsPerSecond;
};

TEST(ScheduleCompilerScale, TotalTimeAndPixelsPerSecond) {
  // The scale divides the width by the total as already rounded to Float48, hence the nested F in
  // "product rounded". The width wraps at 16 bits: 30000 - (-30000) = 60000 becomes 60000 - 65536
  // = -5536. A cycle time or count of zero or less makes the scale 0, even where two negatives
  // give a positive total of 15. Results beyond the range stop at the largest value, with their
  // sign kept.
  const ScaleCase cases[] = {
      {"default method", F(20), 3, 20, 980, F(60), F(16)},
      {"width not a multiple", F(20), 3, 0, 1000, F(60), F(1000.0L / 60.0L)},
      {"product rounded", F(0.1L), 3, 0, 100, F(F(0.1L).Value() * 3), F(100 / F(F(0.1L).Value() * 3).Value())},
      {"width as a signed 16-bit difference", F(20), 3, -30000, 30000, F(60), F(-5536.0L / 60.0L)},
      {"right edge left of the left edge", F(20), 1, 500, 100, F(20), F(-20)},
      {"no cycles", F(20), 0, 20, 980, F(0), F(0)},
      {"negative count", F(20), -2, 20, 980, F(-40), F(0)},
      {"zero cycle time", F(0), 3, 20, 980, F(0), F(0)},
      {"negative cycle time", F(-20), 3, 20, 980, F(-60), F(0)},
      {"both negative", F(-5), -3, 20, 980, F(15), F(0)},
      {"total time saturates", F(1e38L), 3, 0, 1000, F(Float48::kLargest), F(1000 / Float48::kLargest)},
      {"negative total time saturates", F(-1e38L), 3, 0, 1000, F(-Float48::kLargest), F(0)},
      {"scale saturates", F(Float48::kSmallest), 1, 0, 1000, F(Float48::kSmallest), F(Float48::kLargest)},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Schedule s = CompileSchedule(MakeMethod({"1,5", "", "", ""}, c.cycleTime, c.cycleCount), c.left, c.right);
    EXPECT_EQ(s.TotalTime.bytes, c.totalTime.bytes);
    EXPECT_EQ(s.PixelsPerSecond.bytes, c.pixelsPerSecond.bytes);
  }
}

TEST(ScheduleCompilerScale, DefaultRecordMethod) {
  // Taking the method from DefaultSettings ties the real defaults to the "default method" rows
  // above, which spell the same values out by hand.
  const Schedule s = CompileSchedule(DefaultSettings().Methods[0], kLeft, kRight);
  EXPECT_EQ(s.TotalTime.Value(), 60.0L);
  EXPECT_EQ(s.PixelsPerSecond.bytes, F((kRight - kLeft) / 60.0L).bytes);
  ExpectTable(s, Times({0, 1, 6, 20}), {0, 1, 0, 0});
}

TEST(ScheduleCompilerForeignCycle, NoPositiveCycleTimeLeavesOnlyTheCycleEnd) {
  // Without a positive cycle time no valve instant is held and the masks stay 0, even for "0,3",
  // which would be on from the start. A negative cycle time still stands at index 1. A zero one
  // looks the same as the 0.0 that ends the list, so only entry 0 is left. The value -1e-30 shows
  // that the sign decides, however small the amount.
  for (const long double cycleTime : {0.0L, -20.0L, -1e-30L}) {
    SCOPED_TRACE(static_cast<double>(cycleTime));
    const Schedule s = CompileSchedule(MakeMethod({"1,5", "0,3", "2,2", "1"}, F(cycleTime)), kLeft, kRight);
    ExpectTable(s, cycleTime == 0.0L ? Times({0}) : Times({0, cycleTime}),
                cycleTime == 0.0L ? std::vector<std::uint8_t>{0} : std::vector<std::uint8_t>{0, 0});
  }
}

TEST(ScheduleCompilerForeignCycle, CountOfZeroOrLessStillCompilesTheTable) {
  // The table describes a single cycle, so the count must not affect it. -32768 is the lowest
  // value a 16-bit count can have.
  for (const std::int16_t count : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768}}) {
    SCOPED_TRACE(count);
    ExpectTable(CompileSchedule(MakeMethod({"2,6", "5,3", "", ""}, F(20), count), kLeft, kRight),
                Times({0, 2, 5, 8, 20}), {0, 1, 3, 0, 0});
  }
}

// ---- Capacity and invariants ----

std::string RepeatedTokens(const std::string& first, char token, std::size_t length) {
  // Adds a comma and a token as long as both still fit. Length 99 gives 50 tokens with either
  // start; "1" with length 95 gives 48, the 1 and 47 more.
  std::string text = first;
  while (text.size() + 2 <= length) {
    if (!text.empty()) text.push_back(',');
    text.push_back(token);
  }
  return text;
}

// Index of the 0.0 that ends the list.
std::size_t EndOfList(const Schedule& s) {
  // The search starts at 1 because entry 0, the start of the cycle, is 0.0 itself. If no 0.0
  // follows, the result is kEventEntries, which ExpectInvariants rejects.
  std::size_t end = 1;
  while (end < kEventEntries && !s.EventTimes[end].IsZero()) ++end;
  return end;
}

// The strict ascent rules out duplicate instants. Exactly one entry equal to the cycle time shows
// that the cycle end kept its place in a full table and that a valve instant at the same moment
// was merged with it.
void ExpectInvariants(const Schedule& s, const Float48& cycleTime) {
  EXPECT_TRUE(s.EventTimes[0].IsZero());
  EXPECT_TRUE(s.EventTimes[kEventEntries - 1].IsZero());
  const std::size_t end = EndOfList(s);
  ASSERT_LT(end, kEventEntries);
  int cycleEnds = 0;
  for (std::size_t i = 1; i < end; ++i) {
    EXPECT_GT(s.EventTimes[i].Value(), s.EventTimes[i - 1].Value()) << "at " << i;
    if (s.EventTimes[i] == cycleTime) ++cycleEnds;
  }
  EXPECT_EQ(cycleEnds, 1);
  for (std::size_t i = end; i < kEventEntries; ++i) {
    EXPECT_TRUE(s.EventTimes[i].IsZero()) << "at " << i;
    EXPECT_EQ(s.EventStates[i], 0) << "at " << i;
  }
  // Four valves need only the low four bits, so the upper four stay clear in all entries, held or
  // not.
  for (const std::uint8_t mask : s.EventStates) EXPECT_EQ(mask & 0xF0, 0);
}

TEST(ScheduleCompilerCapacity, FourFullListsOfOneCharacterTokens) {
  // Evens, odds, multiples of 3 and of 7: far more than 99 distinct instants.
  const TMethod method = MakeMethod({RepeatedTokens("", '2', 99), RepeatedTokens("1", '2', 99),
                                     RepeatedTokens("", '3', 99), RepeatedTokens("", '7', 99)});
  for (const auto& field : method.ValveTimes) ASSERT_EQ(field.View().size(), 99u);
  const Schedule s = CompileSchedule(method, kLeft, kRight);
  ExpectInvariants(s, method.CycleTime);
  EXPECT_EQ(EndOfList(s), kEventEntries - 1);
  // Everything within the cycle is held, and only instants past its end
  // were given up: 1..20 stand at indices 1..20 with their true masks.
  for (std::size_t i = 1; i <= 20; ++i) {
    // Each division counts how often a valve has switched by time t, and an odd count means on.
    // Valve 2 switches first at 1, so for it an even count of (t - 1) / 2 means on. At t = 7 the
    // four quotients are 3, 3, 2 and 1: valves 1 and 4 are on and the mask is 9.
    const int t = static_cast<int>(i);
    const int expected = ((t / 2) % 2 == 1 ? 1 : 0) | (((t - 1) / 2) % 2 == 0 ? 2 : 0) | ((t / 3) % 2 == 1 ? 4 : 0) |
                         ((t / 7) % 2 == 1 ? 8 : 0);
    EXPECT_EQ(s.EventTimes[i].Value(), static_cast<long double>(t));
    // The mask at 20 applies from the cycle end onwards, where instants were given up, so it is
    // left out.
    if (i < 20) {
      EXPECT_EQ(s.EventStates[i], expected) << "at " << t;
    }
  }
}

TEST(ScheduleCompilerCapacity, FullTableKeepsTheCycleEndAndGivesUpLaterInstants) {
  // Evens 2..100, then odds 1..99, inside a cycle of 1000 s: 101 instants
  // within the cycle. The odds 97 and 99 come last and find no place.
  const TMethod method = MakeMethod({RepeatedTokens("", '2', 99), RepeatedTokens("1", '2', 99), "", ""}, F(1000));
  const Schedule s = CompileSchedule(method, kLeft, kRight);
  ExpectInvariants(s, method.CycleTime);
  std::vector<Float48> times = Times({0});
  for (int t = 1; t <= 100; ++t) {
    if (t != 97 && t != 99) times.push_back(F(t));
  }
  times.push_back(F(1000));
  // The start, 98 valve instants and the cycle end make 100 entries, which leaves the last of the
  // 101 for the closing 0.0.
  ASSERT_EQ(times.size(), kEventEntries - 1);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(s.EventTimes[i].bytes, times[i].bytes) << i;
  // Valve 2's last on phase, 97 to 99, is taken to the next held instants:
  // on from 98 up to 100.
  const auto indexOf = [&](int t) { return static_cast<std::size_t>(t <= 96 ? t : t - 1); };
  EXPECT_EQ(s.EventStates[indexOf(96)] & 2, 0);
  EXPECT_EQ(s.EventStates[indexOf(98)] & 2, 2);
  EXPECT_EQ(s.EventStates[indexOf(100)] & 2, 0);
  // Valve 2 is on for 2 s from 1, 5, 9 and so on. Its phase from 93 to 95 lost neither end, so it
  // must keep its exact bounds.
  EXPECT_EQ(s.EventStates[indexOf(93)] & 2, 2);
  EXPECT_EQ(s.EventStates[indexOf(95)] & 2, 0);
}

TEST(ScheduleCompilerCapacity, AppendToFullTableIsGivenUp) {
  // 98 instants below the cycle end fill the table; a later valve's instant
  // beyond the largest has no place and index 100 keeps its 0.0.
  const TMethod method = MakeMethod({RepeatedTokens("", '2', 99), RepeatedTokens("1", '2', 95), "0,9e9", ""}, F(1000));
  // Valve 1 supplies 50 instants, 2 to 100, and valve 2 supplies 48, 1 to 95. Together with the
  // cycle end they take indices 1 to 99.
  const Schedule s = CompileSchedule(method, kLeft, kRight);
  ExpectInvariants(s, method.CycleTime);
  EXPECT_EQ(s.EventTimes[99].Value(), 1000.0L);
  // Valve 3 is on from 0 to 9e9. Its off instant is the one given up, so its bit must stay set
  // from the first held entry to the last.
  EXPECT_EQ(s.EventStates[0] & 4, 4);
  EXPECT_EQ(s.EventStates[99] & 4, 4);
}

// ---- Property check against a plain model (support/schedule_model.h) ----

void ExpectMatchesModel(const TMethod& method, const Schedule& s) {
  // The model's instants include the cycle end but not the start, so the n-th of them belongs at
  // index n. The first check holds even for a full table: a time may be missing, but none may be
  // invented.
  const long double cycleTime = method.CycleTime.Value();
  const ScheduleModel model = ScheduleModelOf(method);
  const std::set<long double>& instants = model.instants;
  const auto maskAt = [&](long double t) { return model.MaskAt(t); };
  const std::size_t end = EndOfList(s);
  for (std::size_t i = 1; i < end; ++i) EXPECT_EQ(instants.count(s.EventTimes[i].Value()), 1u) << i;

  // upper_bound counts an instant equal to the cycle time as within the cycle.
  const auto withinCycle = static_cast<std::size_t>(std::distance(instants.begin(), instants.upper_bound(cycleTime)));
  // Between entry 0 and the closing 0.0 there are 99 places. When the cycle alone needs more, some
  // of its own instants are given up and no exact table can be expected.
  if (withinCycle > kEventEntries - 2) return;
  // Whatever was given up lay past the cycle end: the cycle itself is exact.
  std::size_t i = 1;
  for (auto it = instants.begin(); it != instants.end() && *it <= cycleTime; ++it, ++i) {
    ASSERT_EQ(s.EventTimes[i].Value(), *it) << i;
  }
  // Here i is one past the index of the cycle end, and the bound leaves out that entry's mask,
  // since it applies after the cycle. For the instants 1, 6 and 20, i is 4 and the masks at 0 to 2
  // are compared.
  for (std::size_t j = 0; j + 1 < i; ++j) EXPECT_EQ(s.EventStates[j], maskAt(s.EventTimes[j].Value())) << j;
  // With room for every instant nothing may be given up, so the part past the cycle end must match
  // as well.
  if (instants.size() <= kEventEntries - 2) {
    EXPECT_EQ(end, instants.size() + 1);
    for (std::size_t j = 0; j < end; ++j) EXPECT_EQ(s.EventStates[j], maskAt(s.EventTimes[j].Value())) << j;
  }
}

// Characters drawn from an alphabet, or (dense) a list of short tokens whose
// fractional steps give the four valves mostly distinct instants.
std::string RandomText(std::mt19937& random, bool dense) {
  static const std::string kAlphabets[] = {"0123456789,", "0123456789,,.", "0123456789.,,, e-+",
                                           "0123456789.,eE+-a\t "};
  static const char* const kTokens[] = {"1", "2", ".5", ".3", "0", "1.7", ".25", "3", "-1", "", "x", "1e0", ".1", ".7"};
  std::string text;
  if (!dense) {
    const std::string& alphabet = kAlphabets[random() % std::size(kAlphabets)];
    text.resize(random() % 101);
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  }
  // The target is 81 to 100 characters. The loop can overshoot, so the text is cut back at the
  // end, which may shorten the last token, such as ".25" to ".2".
  const std::size_t length = 100 - random() % 20;
  while (text.size() < length) {
    text += kTokens[random() % std::size(kTokens)];
    text.push_back(',');
  }
  return text.substr(0, length);
}

TEST(ScheduleCompilerProperty, RandomMethodsKeepTheInvariants) {
  // The fixed seed, with plain remainders instead of library distributions, gives each round the
  // same input on every run, so a failing round number can be repeated.
  std::mt19937 random(20240611u);
  // All are positive, as ExpectInvariants requires. Dense tokens are at most 3 s long and at most
  // 50 to a valve, so they end by 150 s: a cycle of 600 s contains them all, while one of 0.25 s
  // leaves many past its end.
  const long double cycleTimes[] = {20.0L, 1.0L, 0.25L, 600.0L, 1e6L, 7.3L, 1e38L};
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    TMethod method;
    const bool dense = round % 3 == 0;
    for (auto& field : method.ValveTimes) field.Assign(!dense && random() % 5 == 0 ? "" : RandomText(random, dense));
    method.CycleTime = F(cycleTimes[random() % std::size(cycleTimes)]);
    method.CycleCount.Set(static_cast<std::int16_t>(random() % 50));
    const Schedule s = CompileSchedule(method, kLeft, kRight);
    ExpectInvariants(s, method.CycleTime);
    ExpectMatchesModel(method, s);
    // Stops at the first bad round, so that one fault does not fill the log with thousands of
    // failures.
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

}  // namespace
}  // namespace sorvenna
