#pragma once

// A main window over the simulated card, whose counter runs on a clock the
// test moves: card time passes only when the test says so. The timer's
// ticks are delivered by the test as the window's timer would deliver them,
// or by the real timer while a modal dialog's loop runs. Every mask the card
// latches is recorded with the card time it was latched at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/sequencer_window.h"
#include "card/simulated_card.h"
#include "display/lamps.h"
#include "platform/template_dialog.h"
#include "store/settings_file.h"
#include "store/settings_record.h"
#include "support/modal_watch.h"
#include "window_fixture.h"

namespace sorvenna {

// Nanoseconds that move when the test moves them, and optionally by a fixed
// step at every reading (so that a polling spell sees time go by).
class ManualClock {
 public:
  std::int64_t Read() {
    const std::int64_t now = now_;
    now_ += stepPerRead_;
    return now;
  }
  void AdvanceMs(std::int64_t ms) { now_ += ms * 1'000'000; }
  void SetStepPerRead(std::int64_t ns) { stepPerRead_ = ns; }
  std::int64_t Now() const { return now_; }

 private:
  std::int64_t now_ = 1'000'000'000;
  std::int64_t stepPerRead_ = 0;
};

struct LatchWrite {
  std::uint8_t mask;
  long double seconds;  // card time since the counter's last restart
};

// Runs `act` on the modal dialog that `open` brings up, from inside the
// dialog's own loop. False when no dialog came up.
inline bool WithDialog(const std::function<void(TemplateDialog&)>& act, const std::function<void()>& open,
                       const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  return AnswerModal<TemplateDialog>(
      [&](TemplateDialog& dialog) {
        // The operator's keys go to the dialog once it is the active window;
        // the offscreen platform has no window manager to make it so.
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isActiveWindow(); }, 5000));
        act(dialog);
      },
      open, file, line);
}

inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 255, 0);

class SimulatedWindowTest : public WindowFixture {
 protected:
  static constexpr int kTickMs = 55;

  SimulatedWindowTest() {
    card_.SetLatchObserver([this](std::uint8_t mask, std::int64_t, std::int64_t counts) {
      latched_.push_back({mask, static_cast<long double>(counts) / 100'000.0L});
    });
  }
  ~SimulatedWindowTest() override { window_.reset(); }

  TSettings SavedSettings() const {
    const LoadResult loaded = LoadSettings(Dir());
    EXPECT_EQ(loaded.errorCode, 0);
    return loaded.settings;
  }

  // The window as the program starts it, grown so that the whole chart of
  // the 640 x 480 screen is in view.
  TSequencerWindow& Start() {
    BuildWindow(card_, QSize(640, 480), [](int) {});
    window_->resize(660, 500);
    return ShowWindow();
  }

  // Card time since the run's counter restart, as the card counts it.
  long double RunSeconds() const {
    return static_cast<long double>((clock_.Now() - runStartNs_) / 10'000) / 100'000.0L;
  }
  // Starts the run with a click on the Run button; card time 0 is now.
  void ClickRun() {
    QTest::mouseClick(Control<QWidget>(101), Qt::LeftButton);
    runStartNs_ = clock_.Now();
  }
  // One timer period of card time, then the tick the timer would deliver
  // (none once the timer has been killed). False when no tick came.
  bool Tick(int ms = kTickMs) {
    clock_.AdvanceMs(ms);
    if (!window_->TimerRunning()) return false;
    window_->TimerTick();
    return true;
  }
  // Ticks until the card time of the run has reached `seconds`.
  void TickUntil(long double seconds) {
    while (RunSeconds() + kTickMs / 1000.0L <= seconds + 1e-9L && Tick()) {
    }
  }

  QImage Screen() { return window_->Client().grab().toImage(); }
  static QColor LampColour(const QImage& screen, int lamp) {
    const PixelRect box = LampBox(lamp);
    return screen.pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  }
  static std::vector<QColor> Lamps(const QImage& screen) {
    std::vector<QColor> lamps;
    for (int lamp = 0; lamp < kLampCount; ++lamp) lamps.push_back(LampColour(screen, lamp));
    return lamps;
  }
  static std::vector<QColor> LampsOf(std::uint8_t mask) {
    std::vector<QColor> lamps;
    for (int lamp = 0; lamp < kLampCount; ++lamp) lamps.push_back(((mask >> lamp) & 1) != 0 ? kRed : kGreen);
    return lamps;
  }

  // The chart's columns in which `screen` differs from `clean`, a picture of
  // the same chart without the cursor line. A cursor column must differ
  // exactly by inversion, over the cursor's rows and nowhere else.
  std::vector<int> CursorColumns(const QImage& screen, const QImage& clean) const {
    const ChartGeometry& g = window_->View().Geometry();
    std::vector<int> columns;
    for (int x = g.ChartRect.left; x < g.ChartRect.right; ++x) {
      bool differs = false;
      bool inverted = true;
      for (int y = g.ChartRect.top; y < g.ChartRect.bottom; ++y) {
        const QRgb now = screen.pixel(x, y) & 0xFFFFFF;
        const QRgb before = clean.pixel(x, y) & 0xFFFFFF;
        const bool onLine = y >= g.CursorTop && y < g.CursorBottom;
        differs = differs || now != before;
        inverted = inverted && (onLine ? now == (before ^ 0xFFFFFF) : now == before);
      }
      if (!differs) continue;
      EXPECT_TRUE(inverted) << "column " << x << " differs by more than an inversion of the cursor's rows";
      columns.push_back(x);
    }
    return columns;
  }
  // Where the cursor stands after a tick read `seconds`: the chart's left
  // edge plus the nearest whole pixel, halves to even.
  int CursorX(long double seconds) const {
    const ChartGeometry& g = window_->View().Geometry();
    const long double pixelsPerSecond = (g.ChartRect.right - g.ChartRect.left) / TotalSeconds();
    return g.ChartRect.left + static_cast<int>(std::nearbyint(seconds * pixelsPerSecond));
  }
  long double TotalSeconds() const {
    const TMethod& method = window_->View().Settings().CurrentMethodRecord();
    return method.CycleTime.Value() * method.CycleCount.Get();
  }

  ManualClock clock_;
  SimulatedCard card_{0x220, [this] { return clock_.Read(); }};
  std::vector<LatchWrite> latched_;
  std::int64_t runStartNs_ = 0;
};

}  // namespace sorvenna
