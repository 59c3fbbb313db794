// One working session at the sequencer, as an operator has it: the window
// on the simulated card in a fresh directory, worked only with the mouse and
// the keyboard; the valves watched on the lamps while the card's clock is
// moved on; and at the end the settings file read back with sorvenna-ini.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "app/window_fixture.h"
#include "card/simulated_card.h"
#include "dialog_templates.h"
#include "display/chart.h"
#include "operator.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

constexpr std::int64_t kNsPerSecond = StandingClock::kNsPerSecond;
constexpr std::int64_t kCountsPerSecond = 100'000;

struct LatchWrite {
  std::uint8_t mask;
  std::int64_t counts;  // card counts since the operator last pressed Run
  bool operator==(const LatchWrite&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LatchWrite& write) {
  return out << "{" << int{write.mask} << " at " << write.counts << "}";
}

class OperatorSession : public WindowFixture {
 protected:
  OperatorSession() : card_(0x220, clock_.Reader()) {
    card_.SetLatchObserver([this](std::uint8_t mask, std::int64_t nanoseconds, std::int64_t) {
      writes_.push_back({mask, (nanoseconds - runStart_) / (kNsPerSecond / kCountsPerSecond)});
    });
  }
  ~OperatorSession() override { window_.reset(); }

  TSequencerWindow& Start() {
    BuildWindow(card_, QSize(800, 600));
    ShowWindow();
    // The operator drags the window open to the whole layout.
    window_->resize(800, 600);
    QTest::qWait(20);
    hands_ = std::make_unique<Operator>(*window_);
    return *window_;
  }

  // Moves the card's time to `seconds` after the run's start and lets the
  // window work until a timer tick has read the counter at that time.
  void LetRunTimeReach(double seconds) {
    EXPECT_TRUE(clock_.MoveTo(runStart_ + std::llround(seconds * static_cast<double>(kNsPerSecond)))) << seconds;
  }

  void PressRun() {
    runStart_ = clock_.Now();
    hands_->Press(Qt::Key_F9);
  }

  std::vector<LatchWrite> TakeWrites() { return std::exchange(writes_, {}); }

  QString StatusText() const {
    auto* status = qobject_cast<QLabel*>(window_->Controls().Find(kStatusText));
    return status != nullptr ? status->text() : QString();
  }

  // The real sorvenna-ini's view of a settings file.
  static QJsonDocument ShowWithSorvennaIni(const QString& file) {
    QProcess tool;
    tool.start(QStringLiteral(SORVENNA_INI_BINARY), {QStringLiteral("show"), file});
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(tool.readAllStandardOutput());
  }

  StandingClock clock_;
  SimulatedCard card_;
  std::vector<LatchWrite> writes_;
  std::unique_ptr<Operator> hands_;
  std::int64_t runStart_ = 0;
};

QColor ScreenColour(Rgb rgb) { return {rgb.r, rgb.g, rgb.b}; }
QColor Inverted(Rgb rgb) { return {255 - rgb.r, 255 - rgb.g, 255 - rgb.b}; }

// On the 800 x 600 screen the chart spans x 35..790 (755 pixels) for the
// whole run; lane 1's base line is at y 340 and its high level at 304.
int ChartX(double seconds, double runSeconds) {
  return 35 + static_cast<int>(std::nearbyint(seconds * 755.0 / runSeconds));
}
constexpr int kLane1High = 304;
constexpr int kEmptyChartRow = 430;  // between lane 2's base line and lane 3's high level

TEST_F(OperatorSession, EditsRunsAndSavesAMethodWithTheMouseAndTheKeyboard) {
  TSequencerWindow& window = Start();
  const std::array<QColor, 4> blank{QColor(Qt::white), QColor(Qt::white), QColor(Qt::white), QColor(Qt::white)};
  EXPECT_EQ(hands_->Lamps(), blank) << "no lamp before the first command";
  EXPECT_TRUE(TakeWrites().empty());

  // The default method becomes "Standard": two valves, an 8 s cycle, twice.
  hands_->TypeOver(TimeEditId(0), "2,3");      // valve 1 on from 2 s to 5 s
  hands_->TypeOver(TimeEditId(1), "0,1,3,2");  // valve 2 on 0..1 s and 4..6 s
  hands_->TypeOver(kCycleTimeEdit, "8");
  hands_->TypeOver(kCycleCountEdit, "2");
  hands_->TypeOver(kDescriptionEdit, "Flush line A");
  for (const int box : {MaskBoxId(kStopColumn, 1), MaskBoxId(kStopColumn, 2), MaskBoxId(kPauseColumn, 2),
                        MaskBoxId(kCleanColumn, 0), MaskBoxId(kCleanColumn, 3)}) {
    hands_->Click(box);
  }
  EXPECT_TRUE(TakeWrites().empty()) << "editing before the first command switches no valve";

  // Methods > Insert method: the copy is named in the dialog and confirmed.
  QString insertCaption;
  EXPECT_TRUE(hands_->ChooseFromMenuWithDialog('M', 'I', [&](TemplateDialog& dialog) {
    insertCaption = dialog.windowTitle();
    QTest::keyClicks(dialog.Item(kDialogEdit), "Rinse");
    QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
  }));
  EXPECT_EQ(insertCaption, "Insert method");
  EXPECT_EQ(window.Menu().Find(MethodCommand(1))->text(), "&0 - Standard");
  EXPECT_EQ(window.Menu().Find(MethodCommand(0))->text(), "&1 - Rinse");
  EXPECT_TRUE(window.Menu().Find(MethodCommand(0))->isChecked());
  hands_->TypeOver(kDescriptionEdit, "Rinse after flush");
  hands_->TypeOver(kCycleCountEdit, "3");

  // The chart of Rinse (24 s in all): valve 1 up at 3 s, down at 7 s.
  const QImage chart = hands_->Screen();
  EXPECT_EQ(chart.pixelColor(ChartX(3, 24), kLane1High), ScreenColour(kTraceColour));
  EXPECT_EQ(chart.pixelColor(ChartX(7, 24), kLane1High), ScreenColour(kChartColour));

  // Setup > Precision work.
  EXPECT_TRUE(hands_->ChooseFromMenu('S', 'P'));
  EXPECT_TRUE(window.Menu().Find(kPrecisionWorkCommand)->isChecked());
  EXPECT_FALSE(window.Menu().Find(kCommonWorkCommand)->isChecked());

  // Run (F9, the focus still in the count's edit), then the card's time is
  // moved on event by event and the lamps follow every mask written.
  PressRun();
  EXPECT_EQ(StatusText(), "Run");
  EXPECT_EQ(card_.Latch(), 2);
  struct Step {
    double seconds;
    std::vector<std::uint8_t> masks;
  };
  const Step steps[] = {
      {0.5, {}},  {1.5, {0}}, {2.5, {1}},    {4.5, {3}},
      {5.5, {2}}, {6.5, {0}}, {8.5, {0, 2}},  // the cycle end, then the second cycle's first mask
      {9.5, {0}},
  };
  EXPECT_EQ(TakeWrites(), (std::vector<LatchWrite>{{2, 0}}));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.seconds);
    LetRunTimeReach(step.seconds);
    std::vector<LatchWrite> expected;
    for (const std::uint8_t mask : step.masks) {
      expected.push_back({mask, std::llround(step.seconds * kCountsPerSecond)});
    }
    EXPECT_EQ(TakeWrites(), expected);
    EXPECT_EQ(hands_->Lamps(), LampsFor(card_.Latch()));
    if (step.seconds == 2.5) {
      const QImage screen = hands_->Screen();
      EXPECT_EQ(screen.pixelColor(ChartX(2.5, 24), kEmptyChartRow), Inverted(kChartColour)) << "the cursor line";
      EXPECT_EQ(screen.pixelColor(ChartX(2.5, 24) + 1, kEmptyChartRow), ScreenColour(kChartColour));
    }
  }
  EXPECT_EQ(StatusText(), "Run");

  // Esc stops, F11 pauses: the valves take the state's mask.
  hands_->Press(Qt::Key_Escape);
  EXPECT_EQ(StatusText(), "Stop");
  hands_->Press(Qt::Key_F11);
  EXPECT_EQ(StatusText(), "Pause");
  EXPECT_EQ(TakeWrites(), (std::vector<LatchWrite>{{6, 950'000}, {4, 950'000}}));
  EXPECT_EQ(hands_->Lamps(), LampsFor(4));

  // Run again from the start, and let it run past its three cycles: the
  // late tick works through what is due, ends in Stop and beeps.
  PressRun();
  LetRunTimeReach(24.5);
  EXPECT_EQ(StatusText(), "Stop");
  EXPECT_EQ(beeper_.beeps, 1);
  EXPECT_EQ(
      TakeWrites(),
      (std::vector<LatchWrite>{
          {2, 0}, {0, 2'450'000}, {2, 2'450'000}, {0, 2'450'000}, {2, 2'450'000}, {0, 2'450'000}, {6, 2'450'000}}));
  EXPECT_EQ(hands_->Lamps(), LampsFor(6));

  // The Clean button.
  hands_->Click(kCleanButton);
  EXPECT_EQ(StatusText(), "Clean");
  EXPECT_EQ(card_.Latch(), 9);
  EXPECT_EQ(hands_->Lamps(), LampsFor(9));

  // Setup > Interface setup: the card answers at $220, not at $228; Cancel.
  QStringList statuses;
  EXPECT_TRUE(hands_->ChooseFromMenuWithDialog('S', 'I', [&](TemplateDialog& dialog) {
    statuses << dialog.ItemText(kAddressStatus);
    QWidget* list = dialog.Item(kAddressList);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    statuses << dialog.ItemText(kAddressStatus);
    QTest::mouseClick(dialog.Item(kDialogCancel), Qt::LeftButton);
  }));
  EXPECT_EQ(statuses, (QStringList{"interface OK", "not ready"}));

  // Help > About..., closed with its OK; F1 asks for the help.
  QString aboutCaption;
  EXPECT_TRUE(hands_->ChooseFromMenuWithDialog('H', 'A', [&](TemplateDialog& dialog) {
    aboutCaption = dialog.windowTitle();
    QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
  }));
  EXPECT_EQ(aboutCaption, "Sorvenna");
  hands_->Press(Qt::Key_F1);
  EXPECT_EQ(help_.opened, 1);
  // Repainting the window in the Clean state writes the Clean mask again.
  for (const LatchWrite& write : TakeWrites()) EXPECT_EQ(write.mask, 9) << "the dialogs and the help switch no valve";
  EXPECT_EQ(card_.Latch(), 9);

  // Alt+F4 belongs to the desktop, which answers it with a close request
  // to the window: that request is sent here.
  QCloseEvent closeRequest;
  QApplication::sendEvent(window.windowHandle(), &closeRequest);
  EXPECT_TRUE(window.HasShutDown());
  EXPECT_TRUE(TakeWrites().empty()) << "closing leaves the valves as they are";

  const QString file = QDir(dir_.path()).filePath("sorvenna.ini");
  EXPECT_EQ(QFileInfo(file).size(), 9575);
  const QJsonDocument expected = QJsonDocument::fromJson(R"({
    "last_method": 1, "current_method": 0, "precision_work": 1, "interface_address": 544,
    "methods": [
      {"slot": 0, "number": 1, "name": "Rinse", "name_after_nul": "rd", "description": "Rinse after flush",
       "valve_times": ["2,3", "0,1,3,2", "", ""],
       "stop_valves": 6, "pause_valves": 4, "clean_valves": 9,
       "cycle_time": 8, "cycle_time_f48": "84 00 00 00 00 00", "cycle_count": 3},
      {"slot": 1, "number": 0, "name": "Standard", "description": "Flush line A",
       "valve_times": ["2,3", "0,1,3,2", "", ""],
       "stop_valves": 6, "pause_valves": 4, "clean_valves": 9,
       "cycle_time": 8, "cycle_time_f48": "84 00 00 00 00 00", "cycle_count": 2}
    ],
    "warnings": []
  })");
  ASSERT_FALSE(expected.isNull());
  EXPECT_EQ(ShowWithSorvennaIni(file), expected);
}

}  // namespace
}  // namespace sorvenna
