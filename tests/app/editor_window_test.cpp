// The editor panel and the Methods menu driven as the operator drives them:
// typing into the edits, ticking the boxes with the mouse, the method
// dialogs filled in and confirmed, and the file written at exit read back by
// sorvenna-ini.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "display/chart.h"
#include "platform/multi_line_edit.h"
#include "simulated_window.h"
#include "support/german_numbers.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

const QColor kTrace(kTraceColour.r, kTraceColour.g, kTraceColour.b);
const QColor kChart(kChartColour.r, kChartColour.g, kChartColour.b);

class EditorWindowTest : public SimulatedWindowTest {
 protected:
  // Clicks into the edit, selects its whole text and types the new one, key by key.
  void TypeInto(int id, const QString& text) {
    QWidget* edit = Control<QWidget>(id);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }

  // The x of instant `seconds` of cycle `cycle` on the chart, as a trace step is placed.
  int ChartX(int cycle, long double seconds) const {
    const ChartGeometry& g = window_->View().Geometry();
    const long double pixelsPerSecond = (g.ChartRect.right - g.ChartRect.left) / TotalSeconds();
    const long double cycleTime = window_->View().Settings().CurrentMethodRecord().CycleTime.Value();
    return g.ChartRect.left + static_cast<int>(std::nearbyint(cycle * pixelsPerSecond * cycleTime)) +
           static_cast<int>(std::nearbyint(pixelsPerSecond * seconds));
  }
  // Whether the trace of lane `lane` (0..3) stands high at instant `seconds` of
  // every cycle on the screen, and low otherwise; false, with a failure, when
  // it is at neither level.
  bool LaneHigh(const QImage& screen, int lane, long double seconds) const {
    const ChartGeometry& g = window_->View().Geometry();
    const int base = g.Baseline(lane);
    const int cycles = window_->View().Settings().CurrentMethodRecord().CycleCount.Get();
    int high = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      const int x = ChartX(cycle, seconds);
      const QColor up = screen.pixelColor(x, base - g.LaneHeight);
      const QColor down = screen.pixelColor(x, base);
      if (up == kTrace && down == kChart) {
        ++high;
      } else if (!(up == kChart && down == kTrace)) {
        ADD_FAILURE() << "lane " << lane << " at " << x << " is neither high nor low";
      }
    }
    EXPECT_TRUE(high == 0 || high == cycles) << "lane " << lane << " differs between cycles";
    return high == cycles;
  }
  // The black pixels on a row of the chart above every trace: one per cycle
  // start line, and the right edge of the frame.
  int BlackColumns(const QImage& screen) const {
    const ChartGeometry& g = window_->View().Geometry();
    int count = 0;
    for (int x = g.ChartRect.left; x < g.ChartRect.right; ++x) {
      count += screen.pixelColor(x, g.ChartRect.top + 5) == QColor(Qt::black) ? 1 : 0;
    }
    return count;
  }

  std::vector<std::pair<long double, int>> CompiledEvents() const {
    const Schedule& schedule = window_->View().CompiledSchedule();
    std::vector<std::pair<long double, int>> events{{0.0L, schedule.EventStates[0]}};
    for (std::size_t i = 1; i < kEventEntries && !schedule.EventTimes[i].IsZero(); ++i) {
      events.emplace_back(schedule.EventTimes[i].Value(), schedule.EventStates[i]);
    }
    return events;
  }

  // Fills in the method dialog the command opens and confirms it with a click on OK.
  bool ConfirmMethodDialog(int command, const QString& text) {
    return WithDialog(
        [&](TemplateDialog& dialog) {
          QTest::keyClicks(dialog.Item(kDialogEdit), text);
          QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
        },
        [&] { window_->Menu().Find(command)->trigger(); });
  }

  QStringList MethodItems() const {
    QStringList items;
    for (int slot = window_->View().Settings().LastMethod; slot >= 0; --slot) {
      const QAction* item = window_->Menu().Find(MethodCommand(slot));
      items << item->text() + (item->isChecked() ? " *" : "");
    }
    return items;
  }
};

using Events = std::vector<std::pair<long double, int>>;

TEST_F(EditorWindowTest, TypedPhaseListsRecompileTheChartAtOnce) {
  TSequencerWindow& window = Start();
  QImage screen = Screen();
  EXPECT_TRUE(LaneHigh(screen, 0, 1.5L));
  EXPECT_FALSE(LaneHigh(screen, 1, 1.0L));
  // The first key already makes a new table: "2" alone is an off phase.
  QLineEdit* valve1 = Control<QLineEdit>(901);
  QTest::mouseClick(valve1, Qt::LeftButton);
  QTest::keyClick(valve1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(valve1, Qt::Key_2);
  EXPECT_EQ(CompiledEvents(), (Events{{0, 0}, {2, 0}, {20, 0}}));
  EXPECT_FALSE(LaneHigh(Screen(), 0, 1.5L));
  QTest::keyClicks(valve1, ",3,4");
  TypeInto(902, "0.5,1");
  EXPECT_EQ(window.View().Settings().Methods[0].ValveTimes[0].View(), "2,3,4");
  EXPECT_EQ(window.View().Settings().Methods[0].ValveTimes[1].View(), "0.5,1");
  EXPECT_EQ(CompiledEvents(), (Events{{0, 0}, {0.5, 2}, {1.5, 0}, {2, 1}, {5, 0}, {9, 0}, {20, 0}}));
  screen = Screen();
  EXPECT_FALSE(LaneHigh(screen, 0, 1.5L));
  EXPECT_TRUE(LaneHigh(screen, 0, 3.5L));
  EXPECT_FALSE(LaneHigh(screen, 0, 7.0L));
  EXPECT_TRUE(LaneHigh(screen, 1, 1.0L));
  EXPECT_FALSE(LaneHigh(screen, 1, 3.5L));
  EXPECT_TRUE(card_.Latch() == 0 && latched_.empty());  // editing alone switches no valve
}

TEST_F(EditorWindowTest, TheCycleTimeAndCountTakeOnlyPositiveNumbers) {
  TSettings settings = DefaultSettings();
  settings.LastMethod = 1;
  settings.Methods[1] = settings.Methods[0];
  settings.Methods[0].Name.Assign("Other");
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  const TMethod& method = window.View().Settings().Methods[0];
  TypeInto(905, "2.5");
  EXPECT_EQ(method.CycleTime.Value(), 2.5L);
  EXPECT_EQ(window.View().CompiledSchedule().TotalTime.Value(), 7.5L);
  // Leaving the edit does not put the rounded text back into the method.
  QTest::mouseClick(Control<QLineEdit>(901), Qt::LeftButton);
  EXPECT_EQ(method.CycleTime.Value(), 2.5L);
  window.Menu().Find(MethodCommand(1))->trigger();
  EXPECT_EQ(window.Controls().GetText(kCycleTimeEdit), "20");
  window.Menu().Find(MethodCommand(0))->trigger();
  EXPECT_EQ(window.Controls().GetText(kCycleTimeEdit), "3");
  EXPECT_EQ(method.CycleTime.Value(), 2.5L);

  // Texts that are no positive number leave the time; they still recompile,
  // which takes the cursor line off the chart.
  const QImage clean = Screen();
  ClickRun();
  for (const char* text : {"abc", "0", "-5"}) {
    SCOPED_TRACE(text);
    Tick();
    ASSERT_EQ(CursorColumns(Screen(), clean).size(), 1u);
    TypeInto(905, text);
    EXPECT_EQ(window.Controls().GetText(kCycleTimeEdit), text);
    EXPECT_EQ(method.CycleTime.Value(), 2.5L);
    EXPECT_TRUE(CursorColumns(Screen(), clean).empty());
    EXPECT_EQ(window.View().RunState(), kRunState);
  }
  QTest::mouseClick(Control<QPushButton>(kStopButton), Qt::LeftButton);

  // The count: 0 is refused, 12 taken, and the chart shows twelve cycles.
  EXPECT_EQ(BlackColumns(Screen()), 3 + 1);
  TypeInto(906, "0");
  EXPECT_EQ(method.CycleCount.Get(), 3);
  EXPECT_EQ(BlackColumns(Screen()), 3 + 1);
  TypeInto(906, "12");
  EXPECT_EQ(method.CycleCount.Get(), 12);
  EXPECT_EQ(BlackColumns(Screen()), 12 + 1);
  EXPECT_EQ(window.View().Settings().Methods[1].CycleCount.Get(), 3);
}

// A desktop whose numbers have a decimal comma changes neither what the
// cycle time shows (a foreign file's absurd time in its exponent form) nor
// what a typed time means.
TEST_F(EditorWindowTest, TheCycleTimeKeepsItsPointUnderADecimalCommaLocale) {
  const GermanNumbers german;
  if (!german.WhyNot().empty()) GTEST_SKIP() << german.WhyNot();
  TSettings settings = DefaultSettings();
  settings.Methods[0].CycleTime = *Float48::TryEncode(-Float48::kLargest);
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  const TMethod& method = window.View().Settings().Methods[0];
  EXPECT_EQ(window.Controls().GetText(kCycleTimeEdit), "-1.7014118346e+38");
  // Typed key by key: "2" is a time, "2," and "2,5" are none and leave it.
  TypeInto(905, "2,5");
  EXPECT_EQ(method.CycleTime.Value(), 2.0L);
  TypeInto(905, "2.5");
  EXPECT_EQ(method.CycleTime.Value(), 2.5L);
}

TEST_F(EditorWindowTest, ThePauseBoxOfValve3TakesEffectAtOnceOnlyInPause) {
  struct Case {
    const char* name;
    bool running;
  };
  for (const Case c : {Case{"in Pause", false}, Case{"during a run", true}}) {
    SCOPED_TRACE(c.name);
    TSequencerWindow& window = Start();
    if (c.running) {
      ClickRun();
      TickUntil(2.0L);
    } else {
      QTest::mouseClick(Control<QPushButton>(kPauseButton), Qt::LeftButton);
    }
    const std::uint8_t before = card_.Latch();
    const std::size_t writes = latched_.size();
    QTest::mouseClick(Control<QCheckBox>(MaskBoxId(kPauseColumn, 2)), Qt::LeftButton);
    EXPECT_TRUE(window.Controls().IsChecked(MaskBoxId(kPauseColumn, 2)));
    EXPECT_EQ(window.View().Settings().Methods[0].PauseValves, 0b0100);
    if (c.running) {
      EXPECT_EQ(latched_.size(), writes);
      EXPECT_EQ(Lamps(Screen()), LampsOf(before));
      TickUntil(6.5L);
      EXPECT_EQ(card_.Latch(), 0);  // the run goes on with its own masks
      QTest::mouseClick(Control<QPushButton>(kPauseButton), Qt::LeftButton);
    } else {
      EXPECT_EQ(latched_.size(), writes + 1);
    }
    EXPECT_EQ(card_.Latch(), 0b0100);
    EXPECT_EQ(Lamps(Screen()), LampsOf(0b0100));
  }
}

TEST_F(EditorWindowTest, APhaseListTypedDuringARunCarriesOnWithTheNewTable) {
  TSequencerWindow& window = Start();
  const QImage before = Screen();
  ClickRun();
  TickUntil(3.0L);
  ASSERT_EQ(card_.Latch(), 1);
  ASSERT_EQ(CursorColumns(Screen(), before).size(), 1u);
  TypeInto(901, "1,2");  // valve 1 now off from 3 s on
  const QImage fresh = Screen();
  EXPECT_FALSE(LaneHigh(fresh, 0, 4.5L));
  EXPECT_TRUE(LaneHigh(fresh, 0, 2.5L));
  EXPECT_EQ(card_.Latch(), 1);
  latched_.clear();
  Tick();
  // Only the new line: the old one went with the recompile.
  EXPECT_EQ(CursorColumns(Screen(), fresh), std::vector<int>{CursorX(RunSeconds())});
  TickUntil(24.0L);
  EXPECT_EQ(window.View().RunState(), kRunState);
  const struct {
    std::uint8_t mask;
    long double at;
  } expected[] = {
      {0, 3.0L}, {0, 20}, {0, 20}, {1, 21}, {0, 23},
  };
  ASSERT_EQ(latched_.size(), std::size(expected));
  for (std::size_t i = 0; i < latched_.size(); ++i) {
    EXPECT_EQ(latched_[i].mask, expected[i].mask) << i;
    EXPECT_GE(latched_[i].seconds, expected[i].at) << i;
    EXPECT_LT(latched_[i].seconds, expected[i].at + kTickMs / 1000.0L) << i;
  }
}

TEST_F(EditorWindowTest, TheDescriptionIsStoredWithoutRecompiling) {
  TSequencerWindow& window = Start();
  const QImage clean = Screen();
  ClickRun();
  TickUntil(2.0L);
  const QImage running = Screen();
  const std::vector<int> cursor = CursorColumns(running, clean);
  ASSERT_EQ(cursor.size(), 1u);
  const std::size_t writes = latched_.size();
  auto* description = Control<MultiLineEdit>(kDescriptionEdit);
  QTest::mouseClick(description->viewport(), Qt::LeftButton);
  QTest::keyClicks(description, "Rinse twice");
  EXPECT_EQ(window.View().Settings().Methods[0].Description.View(), "Rinse twice");
  EXPECT_EQ(CursorColumns(Screen(), clean), cursor);
  EXPECT_EQ(latched_.size(), writes);
  EXPECT_EQ(window.View().Run().NextEvent(), 2);
}

// Ctrl+Z in a field undoes the typing there, and the method takes the text
// it brings back at once; a method shown afresh leaves nothing to undo.
TEST_F(EditorWindowTest, CtrlZUndoesTheTypingInAFieldAndTheMethodFollows) {
  TSettings settings = DefaultSettings();
  settings.LastMethod = 1;
  settings.Methods[1] = settings.Methods[0];
  settings.CurrentMethod = 1;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  const TMethod& method = window.View().Settings().Methods[1];
  auto* phases = Control<QLineEdit>(kFirstTimeEdit);
  QTest::mouseClick(phases, Qt::LeftButton);
  QTest::keyClick(phases, Qt::Key_End);
  QTest::keyClicks(phases, "7");
  ASSERT_EQ(method.ValveTimes[0].View(), "1,57");
  QTest::keyClick(phases, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(phases->text(), "1,5");
  EXPECT_EQ(method.ValveTimes[0].View(), "1,5");
  EXPECT_EQ(window.View().CompiledSchedule().EventTimes[2], *Float48::TryEncode(6.0L));

  auto* description = Control<MultiLineEdit>(kDescriptionEdit);
  QTest::mouseClick(description->viewport(), Qt::LeftButton);
  QTest::keyClicks(description, "x");
  ASSERT_EQ(method.Description.View(), "x");
  QTest::keyClick(description, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(method.Description.View(), "");

  QTest::keyClicks(phases, "9");
  ASSERT_EQ(method.ValveTimes[0].View(), "1,59");
  window.Menu().Find(MethodCommand(0))->trigger();
  window.Menu().Find(MethodCommand(1))->trigger();
  QTest::mouseClick(phases, Qt::LeftButton);
  QTest::keyClick(phases, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(phases->text(), "1,59");
  EXPECT_EQ(method.ValveTimes[0].View(), "1,59");
  EXPECT_EQ(window.View().RunState(), kNoState);
}

TEST_F(EditorWindowTest, SelectingAMethodInTheStopStateSwitchesToItsStopMask) {
  TSettings settings = DefaultSettings();
  settings.LastMethod = 1;
  settings.Methods[1] = settings.Methods[0];
  settings.Methods[0].Name.Assign("Right");
  settings.Methods[0].StopValves = 0b1100;
  settings.Methods[1].StopValves = 0b0011;
  settings.CurrentMethod = 1;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  QTest::mouseClick(Control<QPushButton>(kStopButton), Qt::LeftButton);
  EXPECT_EQ(card_.Latch(), 0b0011);
  window.Menu().Find(MethodCommand(0))->trigger();
  EXPECT_EQ(window.Controls().GetText(kMethodNameText), "Right");
  EXPECT_EQ(card_.Latch(), 0b1100);
  EXPECT_EQ(Lamps(Screen()), LampsOf(0b1100));
  EXPECT_EQ(window.Controls().GetText(kStatusText), "Stop");
}

// Three methods made through the Insert dialog, then a deletion through the
// Delete dialog; the file written at exit, as sorvenna-ini shows it.
TEST_F(EditorWindowTest, MethodsAreInsertedSelectedAndDeletedThroughTheirDialogs) {
  struct Case {
    const char* name;
    int selectSlot;  // selected through the menu before the deletion, or -1
    const char* deleted;
    QStringList items;                   // after the deletion, top to bottom
    std::vector<const char*> slotNames;  // slots 0 .. LastMethod in the file
    int current;
    const char* aboveLast;  // the slot just above LastMethod in the file
  };
  const Case cases[] = {
      {"number 1 typed with a blank before it",
       -1,
       " 1",
       {"&0 - Standard", "&1 - B *"},
       {"B", "Standard"},
       0,
       "Standard"},
      {"number 0 while it is selected", 2, "0", {"&0 - A *", "&1 - B"}, {"B", "A"}, 1, "Standard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(SettingsFile());
    TSequencerWindow& window = Start();
    ASSERT_TRUE(ConfirmMethodDialog(kInsertMethodCommand, "A"));
    TypeInto(901, "2,2");
    ASSERT_TRUE(ConfirmMethodDialog(kInsertMethodCommand, "B"));
    TypeInto(902, "3,3");
    EXPECT_EQ(MethodItems(), (QStringList{"&0 - Standard", "&1 - A", "&2 - B *"}));
    if (c.selectSlot >= 0) window.Menu().Find(MethodCommand(c.selectSlot))->trigger();
    // Texts that are no number of the list change nothing.
    const QStringList items = MethodItems();
    for (const char* refused : {"3", "-1", "", "abc", "1 "}) {
      ASSERT_TRUE(ConfirmMethodDialog(kDeleteMethodCommand, refused)) << refused;
      EXPECT_EQ(MethodItems(), items) << refused;
      EXPECT_EQ(window.View().Settings().LastMethod, 2) << refused;
    }
    ASSERT_TRUE(ConfirmMethodDialog(kDeleteMethodCommand, c.deleted));
    EXPECT_EQ(MethodItems(), c.items);
    EXPECT_EQ(window.Controls().GetText(kMethodNameText), c.slotNames[static_cast<std::size_t>(c.current)]);
    window.Menu().Find(kExitCommand)->trigger();

    QProcess show;
    show.start(QStringLiteral(SORVENNA_INI_BINARY), {"show", QString::fromStdString(SettingsFile().string())});
    ASSERT_TRUE(show.waitForFinished(10000));
    ASSERT_EQ(show.exitCode(), 0) << show.readAllStandardError().toStdString();
    const QJsonObject file = QJsonDocument::fromJson(show.readAllStandardOutput()).object();
    EXPECT_EQ(file["last_method"].toInt(), 1);
    EXPECT_EQ(file["current_method"].toInt(), c.current);
    EXPECT_TRUE(file["warnings"].toArray().isEmpty());
    const QJsonArray methods = file["methods"].toArray();
    ASSERT_EQ(methods.size(), 2);
    for (int slot = 0; slot < 2; ++slot) {
      const QJsonObject method = methods[slot].toObject();
      const QString name = QString::fromLatin1(c.slotNames[static_cast<std::size_t>(slot)]);
      EXPECT_EQ(method["name"].toString(), name) << slot;
      // What each method was given: A its valve 1, B (a copy of A) valve 2 as well.
      const QJsonArray times = method["valve_times"].toArray();
      EXPECT_EQ(times[0].toString(), name == "Standard" ? "1,5" : "2,2") << slot;
      EXPECT_EQ(times[1].toString(), name == "B" ? "3,3" : "") << slot;
      EXPECT_EQ(method["cycle_time"].toDouble(), 20.0) << slot;
      EXPECT_EQ(method["cycle_count"].toInt(), 3) << slot;
    }
    // The slot that left the list keeps what it held.
    EXPECT_EQ(SavedSettings().Methods[2].Name.View(), c.aboveLast);
    EXPECT_EQ(SavedSettings().Methods[2].ValveTimes[0].View(), "1,5");

    // A backup as JSON gives the very file back, through pipes both ways.
    QProcess build;
    build.start(QStringLiteral(SORVENNA_INI_BINARY), {"build", "-", "-"});
    ASSERT_TRUE(build.waitForStarted(10000));
    show.start(QStringLiteral(SORVENNA_INI_BINARY), {"show", QString::fromStdString(SettingsFile().string())});
    ASSERT_TRUE(show.waitForFinished(10000));
    build.write(show.readAllStandardOutput());
    build.closeWriteChannel();
    ASSERT_TRUE(build.waitForFinished(10000));
    EXPECT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
    QFile saved(QString::fromStdString(SettingsFile().string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(build.readAllStandardOutput(), saved.readAll());
  }
}

// The Delete dialog worked from the keyboard alone, with the number of the
// selected method typed: Enter deletes only where OK has the focus or the
// edit has it.
TEST_F(EditorWindowTest, EnterInTheDeleteDialogPressesTheFocusedButton) {
  const QKeyCombination tab(Qt::Key_Tab), backTab(Qt::ShiftModifier, Qt::Key_Backtab), enter(Qt::Key_Return);
  struct Case {
    const char* what;
    std::vector<QKeyCombination> keys;
    QStringList items;
  };
  const Case cases[] = {
      {"Tab Tab Enter: Cancel", {tab, tab, enter}, {"&0 - Standard", "&1 - A *"}},
      {"Shift+Tab Enter: Cancel", {backTab, enter}, {"&0 - Standard", "&1 - A *"}},
      {"Tab Enter: OK", {tab, enter}, {"&0 - Standard *"}},
      {"Enter in the edit: OK", {enter}, {"&0 - Standard *"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(SettingsFile());
    Start();
    ASSERT_TRUE(ConfirmMethodDialog(kInsertMethodCommand, "A"));
    ASSERT_TRUE(WithDialog(
        [&](TemplateDialog& dialog) {
          QTest::keyClick(dialog.windowHandle(), Qt::Key_1);
          for (const QKeyCombination key : c.keys) {
            QTest::keyClick(dialog.windowHandle(), key.key(), key.keyboardModifiers());
          }
        },
        [&] { window_->Menu().Find(kDeleteMethodCommand)->trigger(); }));
    EXPECT_EQ(MethodItems(), c.items);
  }
}

}  // namespace
}  // namespace sorvenna
