// The run as the operator watches it in the window, on the simulated card:
// the valves, the lamps and the cursor line following the card's counter,
// the ways a run is stopped, the work modes, and the run going on behind
// the dialogs.
#include <QAction>
#include <QBackingStore>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "platform/multi_line_edit.h"
#include "simulated_window.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

// The default method: valve 1 on from 1 s to 6 s of each 20 s cycle.
std::uint8_t DefaultMaskAt(long double seconds) {
  const long double inCycle = std::fmod(seconds, 20.0L);
  return inCycle >= 1.0L && inCycle < 6.0L ? 1 : 0;
}

TEST_F(SimulatedWindowTest, TheDefaultMethodRunsThreeCyclesAndStopsWithABeep) {
  TSettings settings = DefaultSettings();
  settings.Methods[0].StopValves = 0b1010;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  const QImage clean = Screen();
  ClickRun();
  EXPECT_EQ(window.Controls().GetText(kStatusText), "Run");
  EXPECT_TRUE(window.TimerRunning());
  int ticks = 0;
  while (Tick()) {
    ++ticks;
    if (window.View().RunState() != kRunState) break;
    const long double t = RunSeconds();
    ASSERT_EQ(card_.Latch(), DefaultMaskAt(t)) << "at " << static_cast<double>(t) << " s";
    // The window is read back now and then: the lamps and the one cursor line.
    if (ticks % 40 == 1) {
      const QImage screen = Screen();
      EXPECT_EQ(Lamps(screen), LampsOf(DefaultMaskAt(t))) << static_cast<double>(t);
      EXPECT_EQ(CursorColumns(screen, clean), std::vector<int>{CursorX(t)}) << static_cast<double>(t);
      EXPECT_EQ(window.Controls().GetText(kStatusText), "Run");
    }
    ASSERT_LT(ticks, 2000);
  }
  // The tick that found the last cycle over stopped the run.
  EXPECT_GE(RunSeconds(), 60.0L);
  EXPECT_LT(RunSeconds(), 60.0L + kTickMs / 1000.0L);
  EXPECT_EQ(window.View().RunState(), kStopState);
  EXPECT_EQ(window.Controls().GetText(kStatusText), "Stop");
  EXPECT_FALSE(window.TimerRunning());
  EXPECT_EQ(beeper_.beeps, 1);
  EXPECT_EQ(card_.Latch(), 0b1010);
  const QImage stopped = Screen();
  EXPECT_EQ(Lamps(stopped), LampsOf(0b1010));
  EXPECT_TRUE(CursorColumns(stopped, clean).empty());
  // Every switch came at the first tick after its instant: the run's first
  // mask, each cycle's events (the cycle-end entry, then the next cycle's
  // start), and the Stop mask with the last cycle end.
  const struct {
    std::uint8_t mask;
    long double at;
  } expected[] = {
      {0, 0},  {1, 1},  {0, 6},  {0, 20}, {0, 20}, {1, 21},      {0, 26},
      {0, 40}, {0, 40}, {1, 41}, {0, 46}, {0, 60}, {0b1010, 60},
  };
  ASSERT_EQ(latched_.size(), std::size(expected));
  for (std::size_t i = 0; i < latched_.size(); ++i) {
    EXPECT_EQ(latched_[i].mask, expected[i].mask) << i;
    EXPECT_GE(latched_[i].seconds, expected[i].at) << i;
    EXPECT_LT(latched_[i].seconds, expected[i].at + kTickMs / 1000.0L) << i;
  }
  // The timer is gone: card time goes on and nothing more is switched.
  EXPECT_FALSE(Tick());
  EXPECT_EQ(latched_.size(), std::size(expected));
}

TEST_F(SimulatedWindowTest, TheCursorLineStaysOneColumnThroughRepaintsAndRestarts) {
  TSequencerWindow& window = Start();
  const QImage clean = Screen();
  ClickRun();
  TickUntil(31.0L);
  const int before = CursorX(RunSeconds());
  EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{before});
  // A repaint draws the chart afresh and the line again where it stood.
  for (const QSize size : {QSize(900, 700), QSize(660, 500)}) {
    window.resize(size);
    QApplication::processEvents();
    EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{before}) << size.width();
  }
  Tick();
  EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{CursorX(RunSeconds())});
  EXPECT_NE(CursorX(RunSeconds()), before);
  // The line reaches the chart's last column just before the end.
  TickUntil(59.9L);
  EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{window.View().Geometry().ChartRect.right - 1});
  // Run during the run starts again from time 0; the next tick takes the old
  // line away.
  ClickRun();
  Tick();
  EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{CursorX(kTickMs / 1000.0L)});
  EXPECT_EQ(window.View().Run().CycleIndex(), 0);
}

// Counts the paint events a widget receives while it lives.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
  ~PaintCounter() override { widget_.removeEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }

 private:
  QWidget& widget_;
};

TEST_F(SimulatedWindowTest, ATickThatLeavesTheLineInItsColumnPaintsNothing) {
  TSequencerWindow& window = Start();
  const QImage clean = Screen();
  ClickRun();
  TickUntil(31.0L);
  const int column = CursorX(RunSeconds());
  QApplication::processEvents();
  const QImage before = Screen();
  {
    PaintCounter counter(window.Client());
    Tick(1);
    ASSERT_EQ(CursorX(RunSeconds()), column);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
  }
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{column});
  // The next column is drawn as ever.
  TickUntil(32.0L);
  EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{CursorX(RunSeconds())});
  EXPECT_NE(CursorX(RunSeconds()), column);
}

// The count typed down below the cycles already done: the run ends at the
// next cycle end, as after its last cycle.
TEST_F(SimulatedWindowTest, ACountTypedInBelowTheCyclesDoneEndsTheRunAtTheNextCycleEnd) {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.ValveTimes[0].Assign("0.5,0.2");
  method.CycleTime = *Float48::TryEncode(1.0L);
  method.CycleCount.Set(5);
  method.StopValves = 0b0110;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(2.5L);
  auto* count = Control<QLineEdit>(kCycleCountEdit);
  QTest::mouseClick(count, Qt::LeftButton);
  QTest::keyClick(count, Qt::Key_End);
  QTest::keyClick(count, Qt::Key_Backspace);
  QTest::keyClicks(count, "1");
  ASSERT_EQ(window.View().Settings().Methods[0].CycleCount.Get(), 1);
  ASSERT_EQ(window.View().RunState(), kRunState);
  while (window.View().RunState() == kRunState && RunSeconds() < 10.0L) Tick();
  EXPECT_EQ(window.View().RunState(), kStopState);
  EXPECT_GE(RunSeconds(), 3.0L);
  EXPECT_LT(RunSeconds(), 3.0L + kTickMs / 1000.0L);
  EXPECT_EQ(window.View().Run().CycleIndex(), 3);
  EXPECT_EQ(window.Controls().GetText(kStatusText), "Stop");
  EXPECT_FALSE(window.TimerRunning());
  EXPECT_EQ(beeper_.beeps, 1);
  EXPECT_EQ(card_.Latch(), 0b0110);
  EXPECT_EQ(Lamps(Screen()), LampsOf(0b0110));
}

// Where the platform allows it (here the offscreen one) the raster is the
// window's own picture: the program draws into the backing store, and the
// controls over the chart's lamps paint over what it drew there, however
// often they paint.
TEST_F(SimulatedWindowTest, TheWindowShowsTheRastersOwnPixelsUnderControlsThatPaintAgain) {
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(2.0L);
  ASSERT_EQ(card_.Latch(), 1);
  QApplication::processEvents();
  const auto* store = static_cast<const QImage*>(window.backingStore()->paintDevice());
  const auto* pixels = reinterpret_cast<const uchar*>(window.Image().Pixels());
  EXPECT_GE(pixels, store->constBits());
  EXPECT_LT(pixels, store->constBits() + store->sizeInBytes());
  for (int paint = 0; paint < 3; ++paint) {
    window.update();
    QApplication::processEvents();
  }
  const QRect client(window.Client().mapTo(&window, QPoint(0, 0)), window.Client().size());
  const QImage shown = store->copy(client).convertToFormat(QImage::Format_RGB32);
  const QImage grabbed = Screen().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, grabbed);
  EXPECT_EQ(Lamps(shown), LampsOf(1));
}

// A tick that switches a valve repaints its lamp and nothing around it: the
// controls (the frames round the lamps among them) do not paint again, and
// the window's picture is still the one a whole fresh paint gives.
TEST_F(SimulatedWindowTest, ALampThatChangesRepaintsNoControlAndTheWindowStaysWhole) {
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(0.9L);
  QApplication::processEvents();
  std::vector<std::unique_ptr<PaintCounter>> counters;
  for (QWidget* control : window.Client().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    counters.push_back(std::make_unique<PaintCounter>(*control));
  }
  while (card_.Latch() != 1 && RunSeconds() < 2.0L) Tick();
  ASSERT_EQ(card_.Latch(), 1);
  QApplication::processEvents();
  for (std::size_t control = 0; control < counters.size(); ++control) {
    EXPECT_EQ(counters[control]->paints, 0) << "control " << control;
  }
  const auto* store = static_cast<const QImage*>(window.backingStore()->paintDevice());
  const QRect client(window.Client().mapTo(&window, QPoint(0, 0)), window.Client().size());
  const QImage shown = store->copy(client).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, Screen().convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(Lamps(shown), LampsOf(1));
}

// Each way of giving a work command during a run, whatever has the focus.
TEST_F(SimulatedWindowTest, EveryWayOfGivingAWorkCommandActsOnTheRun) {
  enum class Way { Key, MenuItem, Button };
  struct Case {
    const char* name;
    Way way;
    int target;  // the control that has the focus, the menu command or the button
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    RunStateCode state;
  };
  const Case cases[] = {
      {"Esc in a phase edit", Way::Key, 903, Qt::Key_Escape, Qt::NoModifier, kStopState},
      {"Esc on a check box", Way::Key, 957, Qt::Key_Escape, Qt::NoModifier, kStopState},
      {"Esc on a button", Way::Key, 104, Qt::Key_Escape, Qt::NoModifier, kStopState},
      {"Esc in the description", Way::Key, 900, Qt::Key_Escape, Qt::NoModifier, kStopState},
      {"Ctrl+S in the count", Way::Key, 906, Qt::Key_S, Qt::ControlModifier, kStopState},
      {"F11 in a phase edit", Way::Key, 901, Qt::Key_F11, Qt::NoModifier, kPauseState},
      {"Ctrl+P in a phase edit", Way::Key, 902, Qt::Key_P, Qt::ControlModifier, kPauseState},
      {"F12 in the cycle time", Way::Key, 905, Qt::Key_F12, Qt::NoModifier, kCleanState},
      {"Ctrl+C in a phase edit", Way::Key, 904, Qt::Key_C, Qt::ControlModifier, kCleanState},
      {"F9 in a phase edit", Way::Key, 901, Qt::Key_F9, Qt::NoModifier, kRunState},
      {"Ctrl+R in the description", Way::Key, 900, Qt::Key_R, Qt::ControlModifier, kRunState},
      {"Work menu Stop", Way::MenuItem, kStopCommand, {}, {}, kStopState},
      {"Work menu Pause", Way::MenuItem, kPauseCommand, {}, {}, kPauseState},
      {"Work menu Clean", Way::MenuItem, kCleanCommand, {}, {}, kCleanState},
      {"Work menu Run", Way::MenuItem, kRunCommand, {}, {}, kRunState},
      {"Pause button", Way::Button, kPauseButton, {}, {}, kPauseState},
  };
  TSettings settings = DefaultSettings();
  settings.Methods[0].StopValves = 0b0100;
  settings.Methods[0].PauseValves = 0b0110;
  settings.Methods[0].CleanValves = 0b1000;
  settings.Methods[0].Description.Assign("notes");
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  const QImage clean = Screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickRun();
    TickUntil(2.0L);
    ASSERT_EQ(card_.Latch(), 1);
    ASSERT_EQ(CursorColumns(Screen(), clean).size(), 1u);
    QWidget* focus = c.way == Way::Key ? window.Controls().Find(c.target) : nullptr;
    if (focus != nullptr) focus->setFocus();
    const std::string textBefore = focus != nullptr ? window.Controls().GetText(c.target) : "";
    const bool checkedBefore = focus != nullptr && window.Controls().IsChecked(c.target);
    switch (c.way) {
      case Way::Key: QTest::keyClick(focus, c.key, c.modifiers); break;
      case Way::MenuItem: window.Menu().Find(c.target)->trigger(); break;
      case Way::Button: QTest::mouseClick(Control<QPushButton>(c.target), Qt::LeftButton); break;
    }
    EXPECT_EQ(window.View().RunState(), c.state);
    const QImage screen = Screen();
    if (c.state == kRunState) {
      // Started again from time 0 with the cycle's first mask.
      runStartNs_ = clock_.Now();
      EXPECT_TRUE(window.TimerRunning());
      EXPECT_EQ(card_.Latch(), 0);
      EXPECT_EQ(window.Controls().GetText(kStatusText), "Run");
      Tick();
      EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{CursorX(RunSeconds())});
    } else {
      const TMethod& method = window.View().Settings().Methods[0];
      const std::uint8_t mask = c.state == kStopState    ? method.StopValves
                                : c.state == kPauseState ? method.PauseValves
                                                         : method.CleanValves;
      EXPECT_FALSE(window.TimerRunning());
      EXPECT_EQ(card_.Latch(), mask);
      EXPECT_EQ(Lamps(screen), LampsOf(mask));
      EXPECT_TRUE(CursorColumns(screen, clean).empty());
      EXPECT_EQ(window.Controls().GetText(kStatusText), c.state == kStopState    ? "Stop"
                                                        : c.state == kPauseState ? "Pause"
                                                                                 : "Clean");
    }
    if (focus != nullptr) {
      EXPECT_EQ(window.Controls().GetText(c.target), textBefore);
      EXPECT_EQ(window.Controls().IsChecked(c.target), checkedBefore);
    }
  }
  EXPECT_EQ(window.View().Settings().Methods[0].StopValves, 0b0100);
  EXPECT_EQ(window.View().Settings().Methods[0].Description.View(), "notes");
}

TEST_F(SimulatedWindowTest, PrecisionWorkChosenDuringARunSwitchesBetweenTimerMessages) {
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(0.935L);  // the last tick before 1 s
  // From here every reading of the card takes half a millisecond of card time.
  clock_.SetStepPerRead(500'000);
  window.Menu().Find(kPrecisionWorkCommand)->trigger();
  EXPECT_TRUE(window.Menu().Find(kPrecisionWorkCommand)->isChecked());
  EXPECT_FALSE(window.Menu().Find(kCommonWorkCommand)->isChecked());
  EXPECT_EQ(window.View().Settings().PrecisionWork, 1);
  const std::size_t writesBefore = latched_.size();
  std::int64_t start = clock_.Now();
  Tick();  // reads 0.990 s first, and goes on polling
  const long double spell = static_cast<long double>(clock_.Now() - start) / 1e9L - kTickMs / 1000.0L;
  EXPECT_GE(spell, 0.053L);
  EXPECT_LT(spell, 0.060L);
  // Valve 1 went on within a pass of its instant, long before the next timer message.
  ASSERT_EQ(latched_.size(), writesBefore + 1);
  EXPECT_EQ(latched_.back().mask, 1);
  EXPECT_GE(latched_.back().seconds, 1.0L);
  EXPECT_LT(latched_.back().seconds, 1.002L);
  EXPECT_EQ(Lamps(Screen()), LampsOf(1));
  // Common work again: one pass per timer message.
  window.Menu().Find(kCommonWorkCommand)->trigger();
  EXPECT_FALSE(window.Menu().Find(kPrecisionWorkCommand)->isChecked());
  EXPECT_TRUE(window.Menu().Find(kCommonWorkCommand)->isChecked());
  EXPECT_EQ(window.View().Settings().PrecisionWork, 0);
  start = clock_.Now();
  Tick();
  EXPECT_LE(clock_.Now() - start, kTickMs * 1'000'000 + 4 * 500'000);
  // The choice is kept in the file written at exit.
  window.Menu().Find(kPrecisionWorkCommand)->trigger();
  window.Menu().Find(kExitCommand)->trigger();
  EXPECT_EQ(SavedSettings().PrecisionWork, 1);
}

// The run's own timer keeps ticking while a modal dialog runs its loop:
// each look at the open dialog moves card time on, and the valve goes on at
// 1 s and off at 6 s before the dialog is closed.
TEST_F(SimulatedWindowTest, TheRunGoesOnBehindTheDialogs) {
  struct Case {
    int command;
    const char* caption;
  };
  const Case cases[] = {
      {kAboutCommand, "Sorvenna"},
      {kInterfaceSetupCommand, "Interface LPQ-716"},
      {kInsertMethodCommand, "Insert method"},
  };
  TSequencerWindow& window = Start();
  const QImage clean = Screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    latched_.clear();
    ClickRun();
    QString caption;
    std::vector<std::uint8_t> whileOpen;
    int looks = 0;
    LookWhileModal<TemplateDialog>(
        5,
        [&](TemplateDialog& dialog) {
          caption = dialog.windowTitle();
          clock_.AdvanceMs(250);
          whileOpen.clear();
          for (const LatchWrite& write : latched_) whileOpen.push_back(write.mask);
          const bool switchedTwice = whileOpen.size() >= 3;  // the run's first mask, on, off
          if (!switchedTwice && ++looks < 400) return;
          if (c.command == kInsertMethodCommand) {
            QTest::keyClicks(dialog.Item(kDialogEdit), "Behind");
            QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
          } else {
            QTest::keyClick(&dialog, Qt::Key_Escape);
          }
        },
        [&] { window.Command(c.command); });
    EXPECT_EQ(caption, c.caption);
    ASSERT_GE(whileOpen.size(), 3u);
    EXPECT_EQ((std::vector<std::uint8_t>(whileOpen.begin(), whileOpen.begin() + 3)),
              (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(window.View().RunState(), kRunState);
    EXPECT_TRUE(window.TimerRunning());
    Tick();
    EXPECT_EQ(CursorColumns(Screen(), clean), std::vector<int>{CursorX(RunSeconds())});
  }
  // The method inserted behind the run is the current one, and the run goes on with it.
  EXPECT_EQ(window.Menu().Find(MethodCommand(0))->text(), "&1 - Behind");
  EXPECT_EQ(window.Controls().GetText(kMethodNameText), "Behind");
}

}  // namespace
}  // namespace sorvenna
