#pragma once

#include <QMainWindow>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/method_dialogs.h"
#include "card/interface_card.h"
#include "display/chart_geometry.h"
#include "display/raster.h"
#include "editor/method_editor.h"
#include "editor/method_list.h"
#include "engine/run_controller.h"
#include "engine/schedule.h"
#include "platform/accelerator_filter.h"
#include "platform/beeper.h"
#include "platform/child_controls.h"
#include "platform/command_menu.h"
#include "platform/help_engine.h"
#include "platform/raster_view.h"
#include "platform/window_timer.h"
#include "store/settings_record.h"

namespace sorvenna {

// What the main window is built over; the program passes the real things,
// the tests their own.
struct WindowSetup {
  PortBus& bus;
  QSize screen;  // read once, when the program starts
  Beeper& beeper;
  HelpEngine& help;
  std::filesystem::path startDir;
  MonotonicClock clock;
};

// The main window and the owner of all the program's state: the settings
// record, the compiled schedule, the card, the chart and its raster, the run
// controller, the editor panel and the method list. It routes every command
// and notification to them and gives them the window's services.
class TSequencerWindow final : public QMainWindow, public RunHost, public EditorHost {
 public:
  explicit TSequencerWindow(const WindowSetup& setup);
  ~TSequencerWindow() override;

  // The set-up once the window exists, before it is shown: 0, or the error
  // code of a settings file that cannot be read (nothing else has run then).
  int PrepareWindow();
  // Lets the keys of the accelerator table act; from the end of start-up on.
  void ActivateAccelerators() { accelerators_.Activate(); }
  // Saves the settings and ends the program's loop, once per run of the
  // program whatever asks for it. A failed save is reported, and the loop
  // ends with its code.
  void Shutdown();
  bool HasShutDown() const { return shutDown_; }
  // How the loop is ended: told the exit status once the shutdown is done.
  void SetLoopEnd(std::function<void(int)> endLoop) { endLoop_ = std::move(endLoop); }

  // A menu command or accelerator, and a child control's notification:
  // the command table first, then the editor panel.
  void Command(int command);
  void ControlNotification(int id, Notification code);

  // RunHost and EditorHost.
  void ApplyValveMask(std::uint8_t mask) override;
  void InvertCursor(const CursorRect& rect) override;
  void SetStatusText(std::string_view text) override;
  void StartTimer() override { timer_.Start(); }
  void KillTimer() override { timer_.Kill(); }
  void Beep() override { beeper_.Beep(); }
  void ShowError(ErrorKind kind) override;
  void SetWorkModeMarks(bool precision) override;
  std::int16_t RunState() const override { return run_.RunState(); }
  void EraseCursor() override { run_.EraseCursor(); }
  void CompileSchedule() override;

  // The chart with the state's mask, the last lamps and the cursor: what a
  // paint request draws.
  void DrawChart();

  // For the tests and the screenshots.
  const TSettings& Settings() const { return settings_; }
  const ChartGeometry& Geometry() const { return geometry_; }
  const Schedule& CompiledSchedule() const { return schedule_; }
  const Raster& Image() const { return raster_; }
  InterfaceCard& Card() { return card_; }
  ChildControls& Controls() { return controls_; }
  CommandMenu& Menu() { return menu_; }
  RasterView& Client() { return *client_; }
  RunController& Run() { return run_; }
  bool TimerRunning() const { return timer_.Running(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void RunWorkCommand(int command);
  void InterfaceSetup();
  void OpenAbout();
  void RepaintLastLamps();

  std::filesystem::path startDir_;
  TSettings settings_;
  InterfaceCard card_;
  ChartGeometry geometry_;
  Schedule schedule_;
  Raster raster_;
  Beeper& beeper_;
  HelpEngine& help_;
  RasterView* client_;
  ChildControls controls_;
  CommandMenu menu_;
  MethodDialogs dialogs_;
  WindowTimer timer_;
  RunController run_;
  MethodEditor editor_;
  MethodList list_;
  AcceleratorFilter accelerators_;
  std::optional<std::uint8_t> lastMask_;  // the mask last written, in any state
  bool shutDown_ = false;
  std::function<void(int)> endLoop_;
};

}  // namespace sorvenna
