#pragma once

// The program without Qt: the real Sequencer (the settings record, card
// driver, schedule, chart, lamps, run controller, editor and method list,
// wired and routed as the main window has them) over a TestCard, a raster
// and the in-memory controls, menu and dialogs. The window's services are
// recorded; a simulated monotonic clock moves on by a fixed step at every
// reading, so a polling spell always ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/test_card.h"
#include "display/raster.h"
#include "sequencer/sequencer.h"
#include "sequencer/window_services.h"
#include "support/memory_menu_dialogs.h"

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

// The window's services, recorded.
class RecordedServices final : public WindowServices {
 public:
  void StartTimer() override { timerRunning = true; }
  void KillTimer() override { timerRunning = false; }
  void Beep() override { ++beeps; }
  void ShowError(ErrorKind kind, std::string_view) override {
    ++(kind == ErrorKind::Interface ? interfaceErrors : kind == ErrorKind::CardHeld ? cardHeldErrors : limitErrors);
  }
  void RunAddressDialog(InterfaceCard& card) override {
    ++addressDialogs;
    if (addressDialog) addressDialog(card);
  }
  void OpenAbout() override {}
  void OpenHelp() override {}
  void Exit() override { ++exits; }
  Rgb ButtonFaceColour() const override { return kFaceColour; }

  // What the operator does in the address dialog; nothing when empty.
  std::function<void(InterfaceCard&)> addressDialog;
  bool timerRunning = false;
  int beeps = 0;
  int interfaceErrors = 0;
  int limitErrors = 0;
  int cardHeldErrors = 0;
  int addressDialogs = 0;
  int exits = 0;
};

struct ScreenSize {
  int width = 1024, height = 768;
};

class HeadlessWindow {
 public:
  // The program started in startDir, where its settings file is (or is not),
  // on a raster of the whole screen.
  explicit HeadlessWindow(const std::filesystem::path& startDir, ScreenSize screen = {});
  // The same on a raster of the caller's, the window's client area: the
  // chart is laid out for the screen and clipped to the raster. The raster
  // is filled with the face colour first, as a new window's is. With record
  // options the runs are recorded.
  HeadlessWindow(const std::filesystem::path& startDir, ScreenSize screen, Raster& clientArea,
                 std::optional<RecordOptions> record = std::nullopt);

  // The window's set-up: the settings loaded and corrected, the menu filled
  // and refreshed, the method shown, compiled and charted, the work mode
  // set. 0, or the code of the fatal report. The test card is then put at
  // the address the record names, where the operator set the card.
  int Prepare();

  // One WM_TIMER: a tick, when the timer runs.
  void TimerMessage();
  // One timer message whose counter readings advance evenly from `from` to
  // `to` counts, a few readings apart, as a counter that runs does.
  void TimerMessageOver(std::int64_t from, std::int64_t to);

  // Shutdown: the card address back into the record, then the save.
  int Shutdown() { return sequencer.SaveOnce().code; }

  // Broken invariants of the record, the run, the menu and the panel's
  // marks, as texts; empty when all hold.
  std::vector<std::string> Violations() const;
  // The panel shows the current method as stored.
  bool PanelShowsMethod() const;

  // Shorthands into the program's state.
  SequencerView View() const { return SequencerView(sequencer); }
  const TSettings& Settings() const { return View().Settings(); }
  const TMethod& Method() const { return Settings().CurrentMethodRecord(); }
  const Schedule& Table() const { return View().CompiledSchedule(); }
  const RunController& Run() const { return View().Run(); }
  RunStateCode State() const { return View().RunState(); }
  std::string Status() const { return controls.GetText(kStatusTextId); }
  bool TimerRunning() const { return services.timerRunning; }
  std::uint8_t LastMask() const { return View().LastMask().value_or(0xEE); }
  void Command(int command) { sequencer.Command(command); }

  static constexpr int kStatusTextId = 940;

  TestCard card;
  CountingBus bus{card};

 private:
  // The parts of the Sequencer below, all members built before it.
  SequencerParts PartsFor(const std::filesystem::path& startDir, ScreenSize screen,
                          std::optional<RecordOptions> record = std::nullopt);
  std::optional<Raster> ownRaster_;

 public:
  Raster& raster;
  MemoryControls controls;
  MemoryMenu menu;
  ScriptedDialogs dialogs;
  RecordedServices services;
  std::int64_t clockNs = 0;
  std::int64_t clockStepNs = 1'000'000;
  Sequencer sequencer;
};

}  // namespace sorvenna::reliability

#include "support/scratch_dir.h"

namespace sorvenna::reliability {

// The program started, in a scratch directory of its own, on a settings file
// that holds `settings`.
class StartedProgram {
 public:
  explicit StartedProgram(const TSettings& settings, ScreenSize screen = {});

  ScratchDir dir;
  HeadlessWindow window;
  int prepared = -1;  // what the set-up returned
};

}  // namespace sorvenna::reliability
