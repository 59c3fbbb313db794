#pragma once

// The main window without Qt: the real record, schedule, card driver, run
// controller, editor, method list, chart and lamps, wired the way the window
// wires them, over a TestCard and the in-memory ports. What the run
// controller asks of the window is recorded; a simulated monotonic clock
// moves on by a fixed step at every reading, so a polling spell always ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "card/interface_card.h"
#include "card/test_card.h"
#include "display/chart_geometry.h"
#include "display/raster.h"
#include "editor/method_editor.h"
#include "editor/method_list.h"
#include "engine/run_controller.h"
#include "engine/schedule.h"
#include "reliability/memory_ports.h"
#include "store/settings_record.h"

namespace sorvenna::reliability {

inline constexpr Rgb kFaceColour{192, 192, 192};
inline constexpr std::int64_t kCountsPerSecond = 100'000;
inline constexpr std::int64_t kTimerPeriodCounts = 5'500;  // 55 ms

// Stands between the driver and the test card. It counts the counter
// readings (low-word reads at the card's base), so that readings queued for
// one timer message and not taken by it can be dropped after it; it can make
// the counter run, a fixed number of counts before every reading; and it
// tells an observer of every latch write with the count at that moment.
class CountingBus final : public PortBus {
 public:
  using LatchObserver = std::function<void(std::uint8_t mask, std::int64_t count)>;

  explicit CountingBus(TestCard& card) : card_(card) {}
  std::uint8_t ReadByte(std::uint16_t port) override { return card_.ReadByte(port); }
  void WriteByte(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t ReadWord(std::uint16_t port) override;

  long CounterReadings() const { return readings_; }
  std::int64_t countsPerReading = 0;
  LatchObserver onLatch;

 private:
  TestCard& card_;
  long readings_ = 0;
};

struct ScreenSize {
  int width = 1024, height = 768;
};

class HeadlessWindow final : public RunHost, public EditorHost {
 public:
  explicit HeadlessWindow(const TSettings& loaded, ScreenSize screen = {});

  // The set-up after the record is loaded: the card address from the
  // record, the Methods menu filled and refreshed (which shows, compiles
  // and charts the current method), the work mode and the parked cursor.
  void Prepare();

  // One WM_TIMER: a tick, when the timer runs.
  void TimerMessage();
  // One timer message whose counter readings advance evenly from `from` to
  // `to` counts, a few readings apart, as a counter that runs does.
  void TimerMessageOver(std::int64_t from, std::int64_t to);

  // Shutdown: the card address back into the record, then the save.
  int Shutdown(const std::filesystem::path& startDir);

  // Broken invariants of the record, the run and the menu, as texts; empty
  // when all hold.
  std::vector<std::string> Violations() const;
  // The panel shows the current method as stored.
  bool PanelShowsMethod() const;

  // RunHost
  void ApplyValveMask(std::uint8_t mask) override;
  void InvertCursor(const CursorRect& rect) override;
  void SetStatusText(std::string_view text) override { status = std::string(text); }
  void StartTimer() override { timerRunning = true; }
  void KillTimer() override { timerRunning = false; }
  void Beep() override { ++beeps; }
  void ShowError(ErrorKind kind) override;
  void SetWorkModeMarks(bool precision) override { precisionMark = precision; }

  // EditorHost
  std::int16_t RunState() const override { return run.RunState(); }
  void EraseCursor() override { run.EraseCursor(); }
  void CompileSchedule() override;

  TSettings settings;
  Schedule schedule;
  TestCard card;
  CountingBus bus{card};
  InterfaceCard driver{bus};
  ChartGeometry geometry;
  Raster raster;
  MemoryControls controls;
  MemoryMenu menu;
  ScriptedDialogs dialogs;
  MethodEditor editor{controls, *this, settings};
  MethodList list;
  std::int64_t clockNs = 0;
  std::int64_t clockStepNs = 1'000'000;
  // The lamps' picture depends on the mask alone; a long fuzzing campaign
  // may skip redrawing it for the mask it already shows.
  bool lampsOnlyOnChange = false;
  RunController run;

  std::string status;
  bool timerRunning = false;
  bool precisionMark = false;
  int beeps = 0;
  int interfaceErrors = 0;
  int limitErrors = 0;
  int masksApplied = 0;
  std::uint8_t lastMask = 0;
  int compiles = 0;
};

}  // namespace sorvenna::reliability
