/*
 * Checks how the method editor carries values between a settings record and the window's controls,
 * using in-memory controls and a host that logs what it is asked to do. Most cases set up the
 * current method, fill the panel from it, then type, click or move the focus. Each control report
 * goes straight back into the editor, which stores what it accepts and asks the host to erase,
 * compile or apply a mask. The cases then compare the stored method with the host's log, so a
 * missing, extra or misordered call fails as surely as a wrong value.
 */
#include "editor/method_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "support/german_numbers.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

using test::Bytes;
using test::FakeControls;
using test::FakeHost;
using Log = std::vector<std::string>;

// The result is dereferenced unchecked, so pass only values that Float48 can hold.
Float48 Seconds(long double value) { return *Float48::TryEncode(value); }

class MethodEditorTest : public ::testing::Test {
 protected:
  // The controls report from inside their own calls, so by the time Type, Click or Focus returns,
  // the editor has already reacted and the log can be checked.
  MethodEditorTest() {
    controls.report = [this](int id, Notification code) { editor.EditorCommand(id, code); };
  }

  // The panel as the operator finds it: filled, the fill's drawing forgotten.
  void Show() {
    editor.ShowMethod();
    host.log.clear();
  }
  // A change made through this reference is not on the panel until the next fill. Call Show()
  // before clicking a box, because one click reads the boxes of all three masks back into the
  // method.
  TMethod& Current() { return settings.CurrentMethodRecord(); }

  // The host and the editor are built on the settings, and the editor on the controls and the host
  // too, so the editor must stay declared last.
  TSettings settings = DefaultSettings();
  FakeControls controls;
  FakeHost host{settings};
  MethodEditor editor{controls, host, settings};
};

TEST(CycleTimeText, RoundsHalvesAwayFromZero) {
  const struct {
    long double seconds;
    const char* shown;
  } cases[] = {
      // clang-format off
      {20.0L, "20"}, {2.5L, "3"},   {0.5L, "1"},   {0.4L, "0"},       {12.34L, "12"},
      {0.0L, "0"},   {-2.5L, "-3"}, {-0.4L, "0"},  {32767.5L, "32768"},
      // Beyond 20 digits the exponent form keeps the shown value right.
      {1e30L, "1e+30"}, {-Float48::kLargest, "-1.7014118346e+38"},
      // clang-format on
  };
  // A desktop with a decimal comma shows the same texts.
  for (const bool german : {false, true}) {
    // Empty on the first pass, which therefore runs in the locale the test started with. Where the
    // German one cannot be had, the skip comes after those first checks have run.
    std::optional<GermanNumbers> locale;
    if (german) {
      locale.emplace();
      if (!locale->WhyNot().empty()) GTEST_SKIP() << locale->WhyNot();
    }
    for (const auto& c : cases) {
      EXPECT_EQ(CycleTimeText(Seconds(c.seconds)), c.shown) << german << " " << static_cast<double>(c.seconds);
    }
  }
}

TEST_F(MethodEditorTest, ShowingFillsEveryControlAndChangesNothing) {
  TMethod& m = Current();
  m.Name.Assign("Rinse");
  m.Description.Assign("first line\r\nsecond line");
  m.ValveTimes[0].Assign("1,5");
  m.ValveTimes[1].Assign("2");
  m.ValveTimes[2].Assign("");
  m.ValveTimes[3].Assign("0.5,1,1.5");
  m.CycleTime = Seconds(2.5L);
  m.CycleCount.Set(-7);
  m.StopValves = 0x0F;
  m.PauseValves = 0x04;
  m.CleanValves = 0x09;
  // A state that holds a mask makes the fake's compile apply it too, hence the second log entry
  // below.
  host.state = kStopState;
  const auto before = Bytes(settings);

  editor.ShowMethod();

  // Every box reported 907 while the others still held their old state;
  // none of those reports reached the method.
  EXPECT_EQ(Bytes(settings), before);
  EXPECT_EQ(host.log, (Log{"compile", "apply 0x0F"}));
  EXPECT_FALSE(editor.Updating());
  EXPECT_EQ(controls.GetText(kMethodNameText), "Rinse");
  EXPECT_EQ(controls.GetText(kDescriptionEdit), "first line\r\nsecond line");
  EXPECT_EQ(controls.GetText(901), "1,5");
  EXPECT_EQ(controls.GetText(902), "2");
  EXPECT_EQ(controls.GetText(903), "");
  EXPECT_EQ(controls.GetText(904), "0.5,1,1.5");
  EXPECT_EQ(controls.GetText(kCycleTimeEdit), "3");
  EXPECT_EQ(controls.GetText(kCycleCountEdit), "-7");
  // Four boxes for each mask, lowest bit first: 0x0F ticks all of stop, 0x04 the third of pause,
  // 0x09 the first and fourth of clean.
  const bool ticked[12] = {true, true, true, true, false, false, true, false, true, false, false, true};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(controls.IsChecked(kMaskBoxFirst + i), ticked[i]) << kMaskBoxFirst + i;
  }
  for (int id = kFirstTimeEdit; id <= kCycleCountEdit; ++id) EXPECT_FALSE(controls.GetModify(id));
}

TEST_F(MethodEditorTest, FractionalCycleTimeIsKeptWhileTheEditShowsItRounded) {
  // A second method to switch to, so that coming back refills the edit from the stored 2.5 and
  // shows "3".
  settings.Methods[1] = settings.Methods[0];
  settings.Methods[1].CycleTime = Seconds(7.0L);
  settings.LastMethod = 1;
  Show();

  controls.Type(kCycleTimeEdit, "2.5");
  EXPECT_EQ(Current().CycleTime.Value(), 2.5L);
  EXPECT_EQ(host.compiled.CycleTime.Value(), 2.5L);
  EXPECT_EQ(host.log, (Log{"erase", "compile"}));

  settings.CurrentMethod = 1;
  editor.ShowMethod();
  settings.CurrentMethod = 0;
  editor.ShowMethod();
  host.log.clear();
  EXPECT_EQ(controls.GetText(kCycleTimeEdit), "3");

  // The edit gains and loses the focus without being typed in. If its text were read back here,
  // the rounded "3" would replace 2.5.
  controls.Focus(kCycleTimeEdit, Notification::FocusGained);
  controls.Focus(kCycleTimeEdit, Notification::FocusLost);
  EXPECT_EQ(Current().CycleTime.Value(), 2.5L);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(MethodEditorTest, TypedCycleTimes) {
  const struct {
    const char* typed;
    long double stored;  // 20 is the time the method had
  } cases[] = {
      // clang-format off
      {"7", 7.0L},        {" 0.25", 0.25L},  {"1.5e1", 15.0L},  {".5", 0.5L},
      {"0000000000000000002.5", 2.0L},  // only 19 characters are read
      {"abc", 20.0L},     {"0", 20.0L},      {"-5", 20.0L},     {"2.5 ", 20.0L},
      {"", 20.0L},        {"1e39", 20.0L},   {"1e-40", 20.0L},  {"1e4932", 20.0L},
      // clang-format on
  };
  for (const auto& c : cases) {
    // Each case starts again from 20, so a refused text shows as 20 and not as the value of the
    // case before.
    Current().CycleTime = Seconds(20.0L);
    Show();
    controls.Type(kCycleTimeEdit, c.typed);
    EXPECT_EQ(Current().CycleTime.Value(), c.stored) << c.typed;
    // Typing recompiles even when the text is refused.
    EXPECT_EQ(host.log, (Log{"erase", "compile"})) << c.typed;
  }
}

TEST_F(MethodEditorTest, TypedCycleCounts) {
  const struct {
    const char* typed;
    int stored;  // 3 is the count the method had
  } cases[] = {
      // clang-format off
      {"12", 12}, {"32767", 32767}, {"1", 1}, {"$10", 16}, {" 5", 5},
      {"00000000000000000012", 1},  // only 19 characters are read
      {"0", 3},   {"-1", 3},        {"40000", 3}, {"5 ", 3}, {"x", 3}, {"", 3},
      // clang-format on
  };
  for (const auto& c : cases) {
    Current().CycleCount.Set(3);
    Show();
    controls.Type(kCycleCountEdit, c.typed);
    EXPECT_EQ(Current().CycleCount.Get(), c.stored) << c.typed;
    EXPECT_EQ(host.log, (Log{"erase", "compile"})) << c.typed;
    // Leaving the edit must neither take up a refused text nor change an accepted one.
    controls.Focus(kCycleCountEdit, Notification::FocusLost);
    EXPECT_EQ(Current().CycleCount.Get(), c.stored) << c.typed;
  }
}

TEST_F(MethodEditorTest, MaskBoxReachesTheCardOnlyInItsState) {
  // The mask applied is the one of the state, not of the box clicked: a click in the pause column
  // while stopped sends the unchanged stop mask 0x03 again.
  const struct {
    RunStateCode state;
    Log log;
  } cases[] = {
      {kNoState, {}},
      {kRunState, {}},
      {kStopState, {"apply 0x03"}},
      {kPauseState, {"apply 0x04"}},
      {kCleanState, {"apply 0x08"}},
  };
  for (const auto& c : cases) {
    Current().StopValves = 0x03;
    Current().PauseValves = 0x00;
    Current().CleanValves = 0x08;
    Show();
    host.state = c.state;
    controls.Click(MaskBoxId(kPauseColumn, 2));
    EXPECT_EQ(Current().PauseValves, 0x04) << c.state;
    EXPECT_EQ(Current().StopValves, 0x03) << c.state;
    EXPECT_EQ(host.log, c.log) << c.state;
  }
}

TEST_F(MethodEditorTest, ReadingTheBoxesDropsHighBitsOfMasksWithAClearedBox) {
  Current().StopValves = 0xF5;
  Current().PauseValves = 0xF0;
  Current().CleanValves = 0xFF;
  Show();
  // Box 2 stands for bit 2, so the low half of 0xF5 goes from 0101 to 0001 and the high half is
  // lost. The click rewrites the pause mask as well, from 0xF0 to 0, while 0xFF with all four
  // boxes ticked keeps its high bits.
  controls.Click(MaskBoxId(kStopColumn, 2));
  EXPECT_EQ(Current().StopValves, 0x01);
  EXPECT_EQ(Current().PauseValves, 0x00);
  EXPECT_EQ(Current().CleanValves, 0xFF);
}

TEST_F(MethodEditorTest, DescriptionIsStoredCutWithoutRecompiling) {
  // In this state a recompile would also apply a mask, so the empty log rules out both.
  host.state = kStopState;
  Show();
  const std::string typed = std::string(600, 'd');
  controls.Type(kDescriptionEdit, typed);
  EXPECT_EQ(Current().Description.View(), typed.substr(0, 499));
  EXPECT_TRUE(host.log.empty());
  editor.ShowMethod();
  EXPECT_EQ(controls.GetText(kDescriptionEdit).size(), 499U);
}

TEST_F(MethodEditorTest, PhaseListTypedDuringARunRecompiles) {
  host.state = kRunState;
  Show();
  controls.Type(902, "2,3");
  EXPECT_EQ(Current().ValveTimes[1].View(), "2,3");
  EXPECT_EQ(host.compiled.ValveTimes[1].View(), "2,3");
  EXPECT_EQ(host.log, (Log{"erase", "compile"}));
  EXPECT_EQ(host.state, kRunState);

  // A phase list keeps at most 99 characters; the rest is cut off without refusing the text.
  controls.Type(904, std::string(150, '1'));
  EXPECT_EQ(Current().ValveTimes[3].View(), std::string(99, '1'));
}

TEST_F(MethodEditorTest, RecompilesOncePerTypedChangeOfAnyTimingEdit) {
  Show();
  controls.Type(901, "1,4");
  // The typed change was dealt with when it was reported, so these focus moves find nothing
  // modified and add no second compile.
  controls.Focus(901, Notification::FocusLost);
  controls.Focus(906, Notification::FocusGained);
  EXPECT_EQ(host.log, (Log{"erase", "compile"}));

  // Typing in one edit counts when another one reports.
  host.log.clear();
  // Sets the flag without any report from edit 903, so only the report of the cycle time edit can
  // bring the change to the editor's notice.
  controls.SetModify(903, true);
  controls.Focus(kCycleTimeEdit, Notification::FocusLost);
  EXPECT_EQ(host.log, (Log{"erase", "compile"}));
  EXPECT_FALSE(controls.GetModify(903));
}

TEST_F(MethodEditorTest, OtherCommandsLeaveTheMethodAlone) {
  // A mask that is not zero, in the state that holds it, so that reading the boxes or applying the
  // mask by mistake would leave a trace in the log.
  Current().StopValves = 0x05;
  host.state = kStopState;
  Show();
  const auto before = Bytes(settings);
  for (const int id :
       {kRunCommand, kInsertMethodCommand, kFirstMethodCommand, kMaskBoxFirst, kMethodNameText, kStatusText}) {
    editor.EditorCommand(id, Notification::Other);
  }
  EXPECT_EQ(Bytes(settings), before);
  EXPECT_TRUE(host.log.empty());
}

}  // namespace
}  // namespace sorvenna
