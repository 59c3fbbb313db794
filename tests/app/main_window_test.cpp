// The main window as the operator meets it: its controls, chart geometry and
// menu, the start-up that touches no valve, keys and Tab, and the shutdown.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "display/chart.h"
#include "display/lamps.h"
#include "platform/multi_line_edit.h"
#include "platform/template_dialog.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"
#include "window_fixture.h"

namespace sorvenna {
namespace {

// The menu is flattened into one list, each popup's title followed by its actions and a dash for
// each separator, so a single comparison covers order, grouping and text. The keys are part of the
// item text, spaces included, so a change in padding fails here too.
TEST_F(WindowTest, IsANormalWindowNamedSorvennaWithItsMenu) {
  TSequencerWindow& window = Start();
  EXPECT_EQ(window.windowTitle(), "Sorvenna");
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.size(), QSize(400, 320));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_NE(window.minimumSize(), window.maximumSize());  // resizable
  QStringList items;
  for (QMenu* popup : window.Menu().Popups()) {
    items << popup->title();
    for (QAction* action : popup->actions()) items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  EXPECT_EQ(items, (QStringList{"&Work",
                                "&Run           F9",
                                "&Stop          F10",
                                "&Pause       F11",
                                "&Clean        F12",
                                "-",
                                "E&xit",
                                "&Methods",
                                "&Insert method",
                                "&Delete method",
                                "-",
                                "&0 - Standard",
                                "&Setup",
                                "&Interface setup",
                                "-",
                                "&Precision work",
                                "&Common work",
                                "&Help",
                                "&Help Index     F1",
                                "&About..."}));
  EXPECT_TRUE(window.Menu().Find(219)->isChecked());
  // 302 and 303 are ticked as a pair of alternatives: the defaults tick 303, and a settings file
  // with PrecisionWork at 1 ticks 302 instead.
  EXPECT_TRUE(window.Menu().Find(303)->isChecked());
  EXPECT_FALSE(window.Menu().Find(302)->isChecked());
}

// The layout follows the size of the screen passed to Start, not the size of the window, so each
// case starts the window again for another screen and compares pixel positions.
TEST_F(WindowTest, LaysTheChartAndTheControlsOutForTheScreen) {
  struct Case {
    QSize screen;
    PixelRect chart;
    int step, height, base, cursorBottom;
    int labels[4];
    int description;
  };
  // The rows hang together. For 640 by 480 the chart ends at 640 - 10 = 630 and 480 - 60 = 420.
  // The lane base is the chart top plus one step, 280 + 33 = 313, and the cursor stops one pixel
  // inside the chart at 419. The first label starts 18 above the base, at 295, and the others
  // follow a step apart: 328, 361, 394. The description box starts at 395 and is 235 wide, so its
  // right edge meets the chart's at 630.
  const Case cases[] = {
      {{640, 480}, {35, 280, 630, 420}, 33, 20, 313, 419, {295, 328, 361, 394}, 235},
      {{800, 600}, {35, 280, 790, 540}, 60, 36, 340, 539, {322, 382, 442, 502}, 395},
      {{1024, 768}, {35, 280, 1014, 708}, 100, 60, 380, 707, {362, 462, 562, 662}, 619},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width());
    TSequencerWindow& window = Start(c.screen);
    const ChartGeometry& g = window.View().Geometry();
    EXPECT_EQ(g.ChartRect, c.chart);
    EXPECT_EQ(g.LaneStep, c.step);
    EXPECT_EQ(g.LaneHeight, c.height);
    EXPECT_EQ(g.LaneBase, c.base);
    EXPECT_EQ(g.CursorTop, 281);
    EXPECT_EQ(g.CursorBottom, c.cursorBottom);
    // The retained image follows the client area, not the screen.
    EXPECT_EQ(window.Image().Width(), window.Client().width());
    EXPECT_EQ(window.Image().Height(), window.Client().height());
    const auto& controls = window.Controls().InCreationOrder();
    // The count is asserted before the list is indexed. The lane labels are reached by their place
    // in the creation order, 17 to 20, so a control created ahead of them shifts every index.
    ASSERT_EQ(controls.size(), 42u);
    for (int lane = 0; lane < 4; ++lane) {
      auto* label = qobject_cast<QLabel*>(controls[static_cast<std::size_t>(17 + lane)]);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), QStringLiteral("V%1").arg(lane + 1));
      EXPECT_EQ(label->geometry(), QRect(12, c.labels[lane], 15, 18));
    }
    EXPECT_EQ(window.Controls().Find(900)->geometry(), QRect(395, 80, c.description, 180));
    // The geometries above are relative to the parent, so they are client coordinates only as long
    // as each control sits directly on the client area.
    for (QWidget* control : controls) EXPECT_EQ(control->parentWidget(), &window.Client());
  }
}

// The settings file and the card's address are both in place before Start, because the window
// takes its method, mode and address from them while starting. No write may reach the card, even
// with a stop mask that is not zero.
TEST_F(WindowTest, StartsShowingTheMethodWithoutTouchingTheCard) {
  TSettings settings = DefaultSettings();
  settings.PrecisionWork = 1;
  settings.InterfaceAddress.Set(0x240);
  settings.Methods[0].StopValves = 5;
  WriteSettings(settings);
  card_.PlaceCardAt(0x240);
  TSequencerWindow& window = Start();
  EXPECT_TRUE(card_.Writes().empty());
  EXPECT_EQ(window.View().CardAddress(), 0x240);
  EXPECT_EQ(window.View().RunState(), 0);
  EXPECT_TRUE(window.Menu().Find(302)->isChecked());
  EXPECT_FALSE(window.Menu().Find(303)->isChecked());
  EXPECT_EQ(window.View().Run().PrecisionDwell(), Float48::FromBytes({0x7C, 0x02, 0x2B, 0x87, 0x16, 0x59}));
  EXPECT_EQ(window.View().Run().Cursor().left, -2);
  EXPECT_EQ(window.Controls().GetText(908), "Standard");
  EXPECT_EQ(window.Controls().GetText(901), "1,5");
  EXPECT_EQ(window.Controls().GetText(905), "20");
  EXPECT_EQ(window.Controls().GetText(906), "3");
  // The stop mask 5 is binary 101, so bits 0 and 2 tick boxes 950 and 952 and leave 951 clear.
  EXPECT_TRUE(window.Controls().IsChecked(950));
  EXPECT_TRUE(window.Controls().IsChecked(952));
  EXPECT_FALSE(window.Controls().IsChecked(951));
  EXPECT_TRUE(window.Controls().GetText(940).empty());
  // The window starts 400 by 320, too low to show the chart point sampled below at y 350, so it is
  // enlarged before the picture is taken.
  window.resize(660, 480);
  const QImage screen = window.Client().grab().toImage();
  for (const int lamp : {0, 1, 2, 3}) {
    const PixelRect box = LampBox(lamp);
    // All four lamps are white although the stop mask is 5: in run state 0 no mask has been put
    // out, and the lamps must not suggest one.
    EXPECT_EQ(screen.pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2), QColor(Qt::white)) << lamp;
  }
  EXPECT_EQ(screen.pixelColor(300, 350), QColor(kChartColour.r, kChartColour.g, kChartColour.b));
}

// The chart is in the window from its show on, not only from its first
// paint: a picture taken before any event has been handled is the painted one.
TEST_F(WindowTest, ShowsTheChartFromTheShowOn) {
  // BuildWindow is used instead of Start so that the test makes the show call itself and can take
  // its picture before the event loop gets a turn.
  BuildWindow(card_, QSize(640, 480));
  window_->resize(660, 480);
  window_->show();
  const QImage atShow = window_->Client().grab().toImage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_EQ(atShow.pixelColor(300, 350), QColor(kChartColour.r, kChartColour.g, kChartColour.b));
  // Comparing the whole picture catches anything that the first real paint would add or move, not
  // just the one chart point.
  EXPECT_EQ(atShow, window_->Client().grab().toImage());
}

TEST_F(WindowTest, KeysReachTheirCommandsWhicheverControlHasTheFocus) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    RunStateCode state;
  };
  // The order matters: each key asks for a state other than the one before it, and the last
  // differs from the first for the next control. A key that does nothing leaves the old state
  // behind and fails.
  const Case cases[] = {
      {Qt::Key_F9, Qt::NoModifier, kRunState},       {Qt::Key_F10, Qt::NoModifier, kStopState},
      {Qt::Key_R, Qt::ControlModifier, kRunState},   {Qt::Key_Escape, Qt::NoModifier, kStopState},
      {Qt::Key_C, Qt::ControlModifier, kCleanState}, {Qt::Key_F11, Qt::NoModifier, kPauseState},
  };
  TSequencerWindow& window = Start();
  for (int id : {901, 900, 905, 101, 955}) {
    QWidget* control = window.Controls().Find(id);
    control->setFocus();
    const std::string before = window.Controls().GetText(id);
    for (const Case& c : cases) {
      QTest::keyClick(control, c.key, c.modifiers);
      EXPECT_EQ(window.View().RunState(), c.state) << id << " " << c.key;
    }
    // The command keys must be taken before the control sees them, or one of them could alter the
    // text being edited.
    EXPECT_EQ(window.Controls().GetText(id), before);
    const int opened = help_.opened;
    QTest::keyClick(control, Qt::Key_F1);
    EXPECT_EQ(help_.opened, opened + 1);
  }
  EXPECT_FALSE(window.TimerRunning());
}

TEST_F(WindowTest, NoKeyActsWhileTheAboutBoxIsOpen) {
  TSequencerWindow& window = Start();
  QLineEdit* edit = Control<QLineEdit>(901);
  edit->setFocus();
  bool sawAbout = false;
  bool escapeClosedIt = false;
  QStringList texts;
  // The first function runs while the box is open, and the second opens it. What the first one
  // sees is kept in locals and checked after the box has closed.
  AnswerModal<TemplateDialog>(
      [&](TemplateDialog& about) {
        sawAbout = about.windowTitle() == "Sorvenna";
        for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
        // The keys go to the box and also straight to the edit behind it, so a command handler
        // that watches either one would be noticed.
        for (QWidget* target : {static_cast<QWidget*>(&about), static_cast<QWidget*>(edit)}) {
          QTest::keyClick(target, Qt::Key_F9);
          QTest::keyClick(target, Qt::Key_F1);
          QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        }
        QTest::keyClick(&about, Qt::Key_Escape);
        escapeClosedIt = !about.isVisible();
        // If Esc did not close the box, it is closed here, so the test fails on its expectation
        // instead of waiting in the dialog.
        if (!escapeClosedIt) about.reject();
      },
      [&] { window.Command(kAboutCommand); });
  EXPECT_TRUE(sawAbout);
  EXPECT_TRUE(escapeClosedIt);
  // The list's contains compares whole strings, so the label must match exactly, with its trailing
  // space.
  EXPECT_TRUE(texts.contains("program \"Sorvenna\" "));
  EXPECT_EQ(window.View().RunState(), 0);
  EXPECT_EQ(help_.opened, 0);
  EXPECT_TRUE(card_.Writes().empty());
  // The same key on the same edit works once the box is gone, which shows that the open box was
  // what held it back.
  QTest::keyClick(edit, Qt::Key_F9);
  EXPECT_EQ(window.View().RunState(), kRunState);
}

TEST_F(WindowTest, TabMovesNoFocusAndTypesATabInTheDescription) {
  TSequencerWindow& window = Start();
  for (int id : {901, 906, 101, 950}) {
    QWidget* control = window.Controls().Find(id);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Tab);
    QTest::keyClick(control, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), control) << id;
  }
  auto* description = Control<MultiLineEdit>(900);
  description->setFocus();
  QTest::keyClicks(description, "a");
  QTest::keyClick(description, Qt::Key_Tab);
  QTest::keyClicks(description, "b");
  EXPECT_EQ(QApplication::focusWidget(), description);
  // The typed text is read from the method's settings with no save or change of focus in between,
  // so the edit must pass on its changes as they are typed.
  EXPECT_EQ(window.View().Settings().Methods[0].Description.View(), "a\tb");
}

TEST_F(WindowTest, MaskBoxesTakeEffectAtOnceInTheStopState) {
  TSequencerWindow& window = Start();
  QTest::mouseClick(Control<QPushButton>(102), Qt::LeftButton);
  EXPECT_EQ(window.View().RunState(), kStopState);
  EXPECT_EQ(window.Controls().GetText(940), "Stop");
  // Entering the stop state may write its own mask, so the record is emptied to leave only what
  // the box click causes.
  card_.ClearWrites();
  QTest::mouseClick(Control<QCheckBox>(951), Qt::LeftButton);
  // Box 951 stands for bit 1, so ticking it alone gives 1 << 1 = 2. That value goes to the
  // settings and to the valves, and only lamp 1 turns red.
  EXPECT_EQ(window.View().Settings().Methods[0].StopValves, 2);
  EXPECT_EQ(card_.ValveWrites(), (std::vector<std::uint8_t>{2}));
  const QImage screen = window.Client().grab().toImage();
  const QColor expected[] = {QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 255, 0)};
  for (int lamp = 0; lamp < 4; ++lamp) {
    const PixelRect box = LampBox(lamp);
    EXPECT_EQ(screen.pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2), expected[lamp]) << lamp;
  }
}

TEST_F(WindowTest, ARepaintDuringARunKeepsTheLampsAndMovesNothing) {
  TSequencerWindow& window = Start();
  window.Command(kRunCommand);
  ASSERT_EQ(window.View().RunState(), kRunState);
  const auto before = window.Controls().Find(101)->geometry();
  window.resize(900, 700);
  // Events are handled after each resize so that the larger and the smaller window are both really
  // laid out and painted, rather than only the last size.
  QApplication::processEvents();
  window.resize(500, 400);
  QApplication::processEvents();
  EXPECT_EQ(window.Controls().Find(101)->geometry(), before);
  EXPECT_EQ(window.View().Geometry().ChartRect, (PixelRect{35, 280, 630, 420}));
  const QImage screen = window.Client().grab().toImage();
  for (int lamp = 0; lamp < 4; ++lamp) {
    const PixelRect box = LampBox(lamp);
    EXPECT_EQ(screen.pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2), QColor(0, 255, 0)) << lamp;
  }
  EXPECT_EQ(card_.ValveWrites(), (std::vector<std::uint8_t>{0}));  // the run's first mask, nothing from the repaints
}

TEST_F(WindowTest, ExitAndCloseEachSaveOnceAndLeaveTheCardAlone) {
  for (const bool byClose : {false, true}) {
    SCOPED_TRACE(byClose ? "close" : "Exit");
    // The file from the previous round is removed, so the one read below can only come from this
    // shutdown.
    std::filesystem::remove(SettingsFile());
    loopEnds_.clear();
    TSequencerWindow& window = Start();
    window.Command(kRunCommand);
    Control<QLineEdit>(902)->setFocus();
    // The edit still has the focus when the window shuts down, so the save must include text that
    // was never confirmed by leaving the field.
    QTest::keyClicks(Control<QLineEdit>(902), "2,2");
    // The run has already written to the card. Clearing the record here makes the later check
    // speak for the shutdown alone, which must leave the valves as they are.
    card_.ClearWrites();
    if (byClose) {
      window.close();
    } else {
      window.Menu().Find(kExitCommand)->trigger();
    }
    EXPECT_TRUE(window.HasShutDown());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.TimerRunning());
    const std::string bytes = ReadFile();
    // The size is asserted before the copy, because memcpy takes its length from the file and a
    // longer one would run past the end of saved.
    ASSERT_EQ(bytes.size(), 9575u);
    TSettings saved;
    std::memcpy(&saved, bytes.data(), bytes.size());
    EXPECT_EQ(saved.Methods[0].ValveTimes[1].View(), "2,2");
    // A second request finds the shutdown done: no second file.
    std::filesystem::remove(SettingsFile());
    window.close();
    window.Command(kExitCommand);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    // Three requests in all, the first shutdown and the two repeats, end the loop once, with code
    // 0.
    EXPECT_EQ(loopEnds_, (std::vector<int>{0}));
    EXPECT_TRUE(card_.Writes().empty());
    EXPECT_EQ(beeper_.beeps, 0);
    // The folder must be empty again, so a temporary or backup file left behind by the save would
    // also fail.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), std::filesystem::directory_iterator()), 0);
  }
}

TEST_F(WindowTest, AFileNotWrittenBackUnchangedIsSavedByteForByte) {
  TSettings settings = DefaultSettings();
  settings.LastMethod = 1;
  settings.Methods[1] = settings.Methods[0];
  settings.Methods[1].Name.Assign("Rinse");
  settings.Methods[5].Description.Assign("left over");  // a slot not in use keeps its bytes
  settings.InterfaceAddress.Set(0x288);
  WriteSettings(settings);
  // The reference is read back from the disk rather than built from the struct, so both sides of
  // the comparison are the file's own bytes.
  const std::string before = ReadFile();
  TSequencerWindow& window = Start();
  window.Command(kExitCommand);
  EXPECT_EQ(ReadFile(), before);
}

}  // namespace
}  // namespace sorvenna
