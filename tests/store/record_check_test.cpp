/*
 * Checks which warnings a loaded settings record draws and what is corrected in it. Each case
 * takes a full record, spoils it through a function, compares the warnings word for word and in
 * order, then runs the correction. RecordWarnings has to come before CorrectLoadedRecord, because
 * the correction replaces the indices that the warnings quote. Only LastMethod and CurrentMethod
 * may change; other odd values are reported and left alone.
 */
#include "store/record_check.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sorvenna {
namespace {

// Ten copies of the standard method, all in use: a record the program could
// have written, which each case below spoils in one way.
TSettings FullRecord() {
  TSettings settings = DefaultSettings();
  for (TMethod& method : settings.Methods) method = settings.Methods[0];
  // The index of the last slot in use, not a count: with 9 the checks cover slots 0 to 9, so a
  // case can spoil any of them.
  settings.LastMethod = 9;
  return settings;
}

// Makes a text of the given length in a field of N bytes. A length of N leaves no room for the
// NUL: 41 in a Name gives an unterminated field, while 21 puts the NUL at index 21 and leaves x in
// the bytes behind it.
template <std::size_t N>
void Fill(TextField<N>& field, std::size_t length) {
  field.bytes.fill('x');
  if (length < N) field.bytes[length] = '\0';
}

struct CheckCase {
  // Becomes the test name through TestNameOf, and GoogleTest needs the names within a suite to
  // differ.
  const char* what;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  void (*spoil)(TSettings&);
  std::vector<std::string> warnings;
  std::uint8_t lastMethod;  // after CorrectLoadedRecord
  std::uint8_t currentMethod;
};

class RecordCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(RecordCheck, WarnsOfWhatTheProgramNeverWritesAndCorrectsOnlyTheIndices) {
  TSettings settings = FullRecord();
  GetParam().spoil(settings);
  EXPECT_EQ(RecordWarnings(settings), GetParam().warnings);

  // Copied after the spoiling and before the correction, so the comparison below also catches a
  // change to any spoiled field other than the two indices.
  TSettings expected = settings;
  expected.LastMethod = GetParam().lastMethod;
  expected.CurrentMethod = GetParam().currentMethod;
  CorrectLoadedRecord(settings);
  // Compares raw bytes, so even the bytes behind a NUL have to stay as they were.
  EXPECT_EQ(std::memcmp(&settings, &expected, sizeof settings), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCheck,
    testing::Values(
        CheckCase{"clean", [](TSettings&) {}, {}, 9, 0},
        CheckCase{"last method above 9", [](TSettings& s) { s.LastMethod = 12; },
                  {"LastMethod is 12, above 9; the program uses 9"}, 9, 0},
        CheckCase{"both indices far out",
                  [](TSettings& s) {
                    // LastMethod is bounded first and CurrentMethod is then held to the result:
                    // 255 becomes 9, and 200 becomes that 9.
                    s.LastMethod = 255;
                    s.CurrentMethod = 200;
                  },
                  {"LastMethod is 255, above 9; the program uses 9",
                   "CurrentMethod is 200, above LastMethod; the program selects slot 9"},
                  9, 9},
        CheckCase{"current above last",
                  [](TSettings& s) {
                    // 3 is a valid last slot and stays, so only CurrentMethod moves, from 5 down
                    // to 3.
                    s.LastMethod = 3;
                    s.CurrentMethod = 5;
                  },
                  {"CurrentMethod is 5, above LastMethod; the program selects slot 3"}, 3, 3},
        CheckCase{"name without nul", [](TSettings& s) { Fill(s.Methods[2].Name, 41); },
                  {"slot 2: Name has no NUL within its 41 bytes; it is read as all of them"}, 9, 0},
        CheckCase{"name of 21 characters", [](TSettings& s) { Fill(s.Methods[2].Name, 21); },
                  {"slot 2: Name holds 21 characters, more than the 20 the program stores"}, 9, 0},
        CheckCase{"name of 20 characters", [](TSettings& s) { Fill(s.Methods[2].Name, 20); }, {}, 9, 0},
        CheckCase{"description of 500 characters", [](TSettings& s) { Fill(s.Methods[0].Description, 500); },
                  {"slot 0: Description holds 500 characters, more than the 499 the program stores"}, 9, 0},
        CheckCase{"valve times without nul", [](TSettings& s) { Fill(s.Methods[9].ValveTimes[3], 101); },
                  {"slot 9: ValveTimes[3] has no NUL within its 101 bytes; it is read as all of them"}, 9, 0},
        CheckCase{"valve times of 100 characters", [](TSettings& s) { Fill(s.Methods[4].ValveTimes[0], 100); },
                  {"slot 4: ValveTimes[0] holds 100 characters, more than the 99 the program stores"}, 9, 0},
        CheckCase{"cycle time zero", [](TSettings& s) { s.Methods[1].CycleTime = Float48{}; },
                  {"slot 1: CycleTime is 0, not above 0"}, 9, 0},
        CheckCase{"cycle time negative", [](TSettings& s) { s.Methods[1].CycleTime = *Float48::TryEncode(-20.0L); },
                  {"slot 1: CycleTime is -20, not above 0"}, 9, 0},
        CheckCase{"cycle time zero exponent with fraction bytes",
                  [](TSettings& s) { s.Methods[1].CycleTime = Float48::FromBytes({0, 0, 0, 0, 0, 0x20}); },
                  {"slot 1: CycleTime has exponent byte 0 with other bytes set; it reads as 0, not above 0"}, 9, 0},
        CheckCase{"cycle count zero", [](TSettings& s) { s.Methods[7].CycleCount.Set(0); },
                  {"slot 7: CycleCount is 0, not above 0"}, 9, 0},
        CheckCase{"cycle count negative", [](TSettings& s) { s.Methods[7].CycleCount.Set(-3); },
                  {"slot 7: CycleCount is -3, not above 0"}, 9, 0},
        CheckCase{"mask high bits",
                  [](TSettings& s) {
                    // 0x1F is the four permitted low bits plus bit 4, so that single bit is enough
                    // for the warning.
                    s.Methods[0].StopValves = 0x1F;
                    s.Methods[0].CleanValves = 0x80;
                  },
                  {"slot 0: StopValves is 0x1F: bits 4-7 are set", "slot 0: CleanValves is 0x80: bits 4-7 are set"},
                  9, 0},
        CheckCase{"slots above last method are not looked at",
                  [](TSettings& s) {
                    // Slots 0 and 1 remain in use, which makes slot 2 the first one past the end.
                    s.LastMethod = 1;
                    s.Methods[2] = TMethod{};
                    // The same unterminated Name draws a warning in slot 2 of a full record; here
                    // the slot lies above LastMethod, so none is expected.
                    Fill(s.Methods[5].Name, 41);
                  },
                  {}, 1, 0}),
    [](const testing::TestParamInfo<CheckCase>& param) { return TestNameOf(param.param.what); });

// clang-format on
TEST(RecordCheck, TheDefaultRecordHasNothingToWarnOf) { EXPECT_TRUE(RecordWarnings(DefaultSettings()).empty()); }

}  // namespace
}  // namespace sorvenna
