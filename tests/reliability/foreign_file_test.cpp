// Settings files the program never writes, each put through the whole
// program: loaded with its corrections, every method in use selected,
// shown, compiled, charted, run and stopped, then saved at exit. Every row
// must run without a broken invariant and save back what it loaded; the
// row's own check is what the program does with that file.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "reliability/sample_records.h"
#include "store/settings_file.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"
#include "support/settings_workout.h"

namespace sorvenna::reliability {
namespace {

constexpr std::size_t kOneMegabyte = 1 << 20;

// Writes the bytes directly instead of through Assign, so no terminating NUL is left in the field.
// The pattern repeats by index modulo its length: "1," puts '1' at even positions and ',' at odd
// ones. The pattern must not be empty, as the modulo would divide by zero.
template <std::size_t N>
void FillWithoutNul(TextField<N>& field, std::string_view pattern) {
  for (std::size_t i = 0; i < N; ++i) field.bytes[i] = pattern[i % pattern.size()];
}

// Takes the six bytes as they would stand in the record, with no encoding step, so a row can
// choose the exact bit pattern.
Float48 Raw(std::array<std::uint8_t, 6> bytes) { return Float48::FromBytes(bytes); }

// A record as the program writes it, changed by `edit`.
Bytes Edited(const std::function<void(TSettings&)>& edit) {
  // A fresh copy for every call, so one row's edit cannot reach another row.
  TSettings settings = RecordOnDisk();
  edit(settings);
  return ImageOf(settings);
}

// The edit goes to the method that the unedited record names as current, the same slot that
// Current() looks up after the load.
Bytes WithCurrent(const std::function<void(TMethod&)>& edit) {
  return Edited([&](TSettings& s) { edit(s.Methods[s.CurrentMethod]); });
}

std::string Repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Compares the whole byte, not single bits: a mask of 1 counts the writes with valve 1 on alone,
// and a write of 3 is not among them.
long Count(const std::vector<std::uint8_t>& latch, std::uint8_t mask) {
  return std::count(latch.begin(), latch.end(), mask);
}

// One case: how to build the file, the load code expected of it, and the row's own check. The
// check may be null, and it is not called for a file that fails to load.
struct ForeignFile {
  const char* name;
  std::function<Bytes()> make;
  int loadError;
  std::function<void(const WorkoutReport&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ForeignFile. Failures then print the row's name rather than the bytes of the struct.
void PrintTo(const ForeignFile& row, std::ostream* out) { *out << row.name; }

// Uses the index after the load's corrections, not the one in the file. at() throws if the workout
// produced no outcome for that slot.
const SlotOutcome& Current(const WorkoutReport& r) { return r.slots.at(r.loaded.CurrentMethod); }

const ForeignFile kForeignFiles[] = {
    {"LastMethodAbove9", [] { return Edited([](TSettings& s) { s.LastMethod = 200; }); }, 0,
     [](const WorkoutReport& r) {
       // The slots beyond the program's own hold zero bytes: no name, a cycle
       // time of 0, which ends every cycle at once.
       EXPECT_EQ(r.loaded.LastMethod, 9);
       // Fatal on purpose: the loop below indexes up to slot 9 and would read past the end of a
       // shorter vector.
       ASSERT_EQ(r.slots.size(), 10u);
       for (std::size_t slot = 2; slot < 10; ++slot) {
         // The digit is LastMethod minus the slot, so slot 2 shows 7 and slot 9 shows 0. Nothing
         // follows the dash because the name is empty.
         EXPECT_EQ(r.slots[slot].menuText, "&" + std::to_string(9 - slot) + " - ");
         EXPECT_TRUE(r.slots[slot].finished);
         EXPECT_LE(r.slots[slot].timerMessages, 1);
       }
     }},
    {"CurrentMethodAboveLastMethod", [] { return Edited([](TSettings& s) { s.CurrentMethod = 7; }); }, 0,
     [](const WorkoutReport& r) { EXPECT_EQ(r.loaded.CurrentMethod, r.loaded.LastMethod); }},
    {"BothIndicesAt255", [] { return Edited([](TSettings& s) { s.LastMethod = s.CurrentMethod = 255; }); }, 0,
     [](const WorkoutReport& r) {
       EXPECT_EQ(r.loaded.LastMethod, 9);
       // Being no higher than the stored LastMethod is not enough here: 255 against 255 would
       // pass. The index has to end within the corrected range.
       EXPECT_EQ(r.loaded.CurrentMethod, 9);
     }},
    {"TextsWithoutANul",
     [] {
       return WithCurrent([](TMethod& m) {
         FillWithoutNul(m.Name, "N");
         FillWithoutNul(m.Description, "description ");
         FillWithoutNul(m.ValveTimes[0], "1,");
         FillWithoutNul(m.ValveTimes[3], "0.5,0.25,");
       });
     },
     0,
     [](const WorkoutReport& r) {
       // The panel shows the whole field; the menu cuts the name to 20.
       EXPECT_EQ(Current(r).shownName, std::string(41, 'N'));
       // The digit is 1 because the current method sits one below LastMethod. With the 5
       // characters before it, the cut name makes 25, the longest text that
       // HeadlessWindow::Violations accepts.
       EXPECT_EQ(Current(r).menuText, "&1 - " + std::string(20, 'N'));
       EXPECT_TRUE(Current(r).finished);
     }},
    {"NameOf40Characters", [] { return WithCurrent([](TMethod& m) { m.Name.Assign(std::string(40, 'x')); }); }, 0,
     [](const WorkoutReport& r) {
       // 40 characters are the longest name that still leaves room for a NUL in the 41-byte field,
       // so nothing is lost on the panel.
       EXPECT_EQ(Current(r).shownName, std::string(40, 'x'));
       EXPECT_EQ(Current(r).menuText, "&1 - " + std::string(20, 'x'));
     }},
    {"CycleTimeZero", [] { return WithCurrent([](TMethod& m) { m.CycleTime = Float48{}; }); }, 0,
     [](const WorkoutReport& r) {
       // Every pass ends a cycle: three cycles, three timer messages.
       EXPECT_TRUE(Current(r).finished);
       EXPECT_EQ(Current(r).timerMessages, 3);
       EXPECT_EQ(Current(r).shownCycleTime, "0");
     }},
    {"CycleTimeZeroExponentWithOtherBytes",
     [] { return WithCurrent([](TMethod& m) {
            // The first byte is the exponent. When it is 0 the number is zero, whatever the other
            // five bytes hold.
            m.CycleTime = Raw({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
          }); }, 0,
     [](const WorkoutReport& r) {
       EXPECT_TRUE(Current(r).finished);
       EXPECT_EQ(Current(r).shownCycleTime, "0");
     }},
    {"CycleTimeNegative", [] { return WithCurrent([](TMethod& m) { m.CycleTime = *Float48::TryEncode(-20.0L); }); }, 0,
     [](const WorkoutReport& r) {
       EXPECT_TRUE(Current(r).finished);
       // Any count is already past a negative end, so each of the three cycles ends at its first
       // pass, as with a cycle time of 0.
       EXPECT_EQ(Current(r).timerMessages, 3);
       EXPECT_EQ(Current(r).shownCycleTime, "-20");
     }},
    {"CycleCountZero", [] { return WithCurrent([](TMethod& m) { m.CycleCount.Set(0); }); }, 0,
     [](const WorkoutReport& r) {
       // Runs one cycle: valves 1 and 2 are on together once per cycle.
       EXPECT_TRUE(Current(r).finished);
       EXPECT_EQ(Count(Current(r).latch, 3), 1);
     }},
    {"CycleCountNegative", [] { return WithCurrent([](TMethod& m) { m.CycleCount.Set(-32768); }); }, 0,
     [](const WorkoutReport& r) {
       EXPECT_TRUE(Current(r).finished);
       // The lowest 16-bit value must act like 0 and give one cycle; a count that wrapped round to
       // a large positive number would show mask 3 more than once.
       EXPECT_EQ(Count(Current(r).latch, 3), 1);
     }},
    {"CycleTimeWithExponent255",
     [] { return WithCurrent([](TMethod& m) {
            // The top bit of the last byte is the sign, clear in 0x7F. With all other bits set
            // this is the largest positive value, just under 2 to the power 127.
            m.CycleTime = Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
          }); }, 0,
     [](const WorkoutReport& r) {
       // About 1.7e38 s: the counter never gets there; Stop ends it.
       EXPECT_FALSE(Current(r).finished);
       EXPECT_LE(Current(r).shownCycleTime.size(), 20u);
       EXPECT_EQ(Current(r).latch.back(), r.loaded.Methods[r.loaded.CurrentMethod].StopValves);
     }},
    {"NegativeCycleTimeWithExponent255",
     [] { return WithCurrent([](TMethod& m) {
            // Only the sign bit is set besides the exponent, which gives minus 2 to the power 126,
            // about -8.5e37.
            m.CycleTime = Raw({0xFF, 0, 0, 0, 0, 0x80});
          }); }, 0,
     [](const WorkoutReport& r) {
       EXPECT_TRUE(Current(r).finished);
       EXPECT_LE(Current(r).shownCycleTime.size(), 20u);
     }},
    {"NegativeTokens", [] { return WithCurrent([](TMethod& m) { m.ValveTimes[0].Assign("5,-3,2,4,-1e3"); }); }, 0,
     [](const WorkoutReport& r) {
       // A negative phase counts as 0: valve 1 is on from 7 to 11 s, alone
       // from 8 s on, in each of the three cycles.
       EXPECT_TRUE(Current(r).finished);
       // The list alternates off and on: 5 off, -3 taken as 0 on, 2 off, 4 on. So valve 1 goes on
       // at 5 + 0 + 2 = 7 and off at 11. Between 7 and 8 the byte differs from 1 and is not
       // counted.
       EXPECT_EQ(Count(Current(r).latch, 1), 3);
     }},
    {"MoreThan99Instants",
     [] {
       return WithCurrent([](TMethod& m) {
         // 50 numbers in 99 characters, with changes at 1, 2, up to 50 s. The other three lists
         // have 49 numbers each, shifted by .3, .5 and .7 s so that no instants coincide: 50 + 3 *
         // 49 = 197 in all.
         m.ValveTimes[0].Assign(Repeated("1,", 49) + "1");
         m.ValveTimes[1].Assign(".3," + Repeated("1,", 47) + "1");
         m.ValveTimes[2].Assign(".5," + Repeated("1,", 47) + "1");
         m.ValveTimes[3].Assign(".7," + Repeated("1,", 47) + "1");
         // Longer than the 50 s of the first list, so every instant falls inside the cycle.
         m.CycleTime = *Float48::TryEncode(60.0L);
       });
     },
     0,
     [](const WorkoutReport& r) {
       EXPECT_TRUE(Current(r).cycleEndHeld);
       EXPECT_TRUE(Current(r).finished);
     }},
    {"MaskBits4To7Set", [] { return WithCurrent([](TMethod& m) { m.StopValves = 0xF5; }); }, 0,
     [](const WorkoutReport& r) {
       // The byte reaches the latch as stored; only bits 0-3 drive valves.
       EXPECT_EQ(Current(r).latch.back(), 0xF5);
     }},
    {"PrecisionWorkStoredAs7", [] { return Edited([](TSettings& s) { s.PrecisionWork = 7; }); }, 0,
     [](const WorkoutReport& r) { EXPECT_EQ(r.loaded.PrecisionWork, 7); }},
    {"CardAddressAtTheTopOfThePortSpace", [] { return Edited([](TSettings& s) { s.InterfaceAddress.Set(0xFFFF); }); },
     0, [](const WorkoutReport& r) { EXPECT_TRUE(Current(r).finished); }},
    {"EveryByte0xFF", [] { return Bytes(kSettingsRecordSize, 0xFF); }, 0,
     [](const WorkoutReport& r) {
       EXPECT_EQ(r.loaded.LastMethod, 9);
       // All bits set make the cycle time negative and the cycle count -1, so every slot runs a
       // single cycle that ends at once.
       for (const SlotOutcome& slot : r.slots) EXPECT_TRUE(slot.finished);
     }},
    {"RandomBytes",
     [] {
       // The fixed seed gives the same bytes on every run and platform, so a failure can be
       // repeated. Only the common checks of the test apply to this row.
       std::mt19937 random(9575);
       Bytes bytes(kSettingsRecordSize);
       for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
       return bytes;
     },
     0, nullptr},
    {"EmptyFile", [] { return Bytes{}; }, kShortReadCode, nullptr},
    {"OneByteShort", [] { return Bytes(kSettingsRecordSize - 1, 0); }, kShortReadCode, nullptr},
    {"OneMegabyte",
     [] {
       Bytes bytes = ImageOf(RecordOnDisk());
       // The valid record stays at the front and the filler follows it. The check compares record
       // images to show that none of the filler was loaded.
       bytes.resize(kOneMegabyte, 0xA5);
       return bytes;
     },
     0, [](const WorkoutReport& r) { EXPECT_EQ(ImageOf(r.loaded), ImageOf(RecordOnDisk())); }},
};

class ForeignSettingsFile : public testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignSettingsFile, RunsEveryMethodAndSavesWhatItLoaded) {
  const ForeignFile& row = GetParam();
  ScratchDir dir;
  const Bytes file = row.make();
  WriteBytes(dir.SettingsFile(), file);

  const WorkoutReport report = WorkOutSettingsFile(dir.Path());

  // Fatal, because what follows depends on whether a record was loaded at all.
  ASSERT_EQ(report.loadError, row.loadError);
  if (report.loadError != 0) {
    // A file that is too short must be left byte for byte as it was found, not replaced at exit.
    EXPECT_EQ(ReadBytes(dir.SettingsFile()), file);
    return;
  }
  EXPECT_EQ(report.violations, std::vector<std::string>{});
  EXPECT_EQ(report.slots.size(), report.loaded.LastMethod + 1u);
  EXPECT_EQ(report.saveError, 0);
  EXPECT_TRUE(report.savedAsLoaded);
  // An empty std::function throws when called, so rows without a check of their own are skipped
  // here.
  if (row.check) row.check(report);
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignSettingsFile, testing::ValuesIn(kForeignFiles), CaseName{});

}  // namespace
}  // namespace sorvenna::reliability
