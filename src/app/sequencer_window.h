#pragma once

#include <QMainWindow>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/method_dialogs.h"
#include "app/runtime_error_report.h"
#include "app/window_title.h"
#include "display/chart_geometry.h"
#include "display/raster.h"
#include "engine/run_controller.h"
#include "platform/accelerator_filter.h"
#include "platform/beeper.h"
#include "platform/child_controls.h"
#include "platform/command_menu.h"
#include "platform/help_engine.h"
#include "platform/raster_view.h"
#include "platform/window_timer.h"
#include "sequencer/sequencer.h"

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
  std::optional<RecordOptions> record = std::nullopt;  // none: no run is recorded
  bool readOnly = false;     // another window holds the settings file: never saved, said in the title
  std::string backend = {};  // what drives the valves, in the title and the About box; the real card: none
};

// The main window: the program's state and command table (Sequencer) over
// the Qt widgets, menu, timer and dialogs of the window layer.
class TSequencerWindow final : public QMainWindow, private WindowServices {
 public:
  explicit TSequencerWindow(const WindowSetup& setup);
  ~TSequencerWindow() override;

  // The set-up once the window exists, before it is shown: code 0, or the
  // error of a settings file that cannot be read (nothing else has run then).
  FileOutcome PrepareWindow();
  // Lets the keys of the accelerator table act; from the end of start-up on.
  void ActivateAccelerators() { accelerators_.Activate(); }
  // Saves the settings and ends the program's loop, once per run of the
  // program whatever asks for it. A failed save is reported, and the loop
  // ends with its code. Asked for by no one present (a signal, the
  // session's end), it never waits for a click: the report goes to standard
  // error only, and a box of an earlier failed save still waiting is closed.
  void Shutdown(Audience audience = Audience::Operator);
  // The same for an end the operator did not choose, `why` in the run
  // record: a run going on gets the Stop mask first.
  void ShutdownUnasked(std::string_view why);
  // The display is gone and the program is ending inside the window
  // library: the same end with no window left to hide and no loop to end;
  // a failed save is said on standard error. 0, or the save's code.
  int ShutdownWithoutDisplay();
  // The shutdown's save, once: to the file read at start. Where the name
  // no longer leads to it, `mayAsk` opens a box that names where it leads
  // and offers to write there, to a new file, or not at all; without it the
  // record goes to a new file in the start folder, said in one line on
  // standard error, and the name is left alone. Code 0 or the error.
  FileOutcome SaveSettingsAtEnd(bool mayAsk);
  bool HasShutDown() const { return sequencer_.HasShutDown(); }
  // How the loop is ended: told the exit status once the shutdown is done.
  void SetLoopEnd(std::function<void(int)> endLoop) { endLoop_ = std::move(endLoop); }

  void SetCardClaim(Sequencer::CardClaim claim) { sequencer_.SetCardClaim(std::move(claim)); }
  void Command(int command) { sequencer_.Command(command); }
  // The backend has settled exchanges of latch writes that the run record
  // waits for; between messages of the window's thread.
  void LatchExchangesSettled() { sequencer_.LatchExchangesSettled(); }
  void ControlNotification(int id, Notification code) { sequencer_.ControlNotification(id, code); }
  void ShowError(ErrorKind kind, std::string_view cause) override;

  // For the tests and the screenshots.
  SequencerView View() const { return SequencerView(sequencer_); }
  const Raster& Image() const { return raster_; }
  ChildControls& Controls() { return controls_; }
  CommandMenu& Menu() { return menu_; }
  RasterView& Client() { return *client_; }
  bool TimerRunning() const { return timer_.Running(); }
  // The tick the running timer delivers, without waiting for it.
  void TimerTick() { sequencer_.TimerTick(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // WindowServices
  void StartTimer() override { timer_.Start(); }
  void KillTimer() override { timer_.Kill(); }
  void Beep() override { beeper_.Beep(); }
  void RunAddressDialog(InterfaceCard& card) override;
  void OpenAbout() override;
  void OpenHelp() override { help_.OpenIndex(); }
  void Exit() override { Shutdown(); }
  Rgb ButtonFaceColour() const override;

  ChartGeometry geometry_;
  Raster raster_;
  Beeper& beeper_;
  HelpEngine& help_;
  RasterView* client_;
  ChildControls controls_;
  CommandMenu menu_;
  MethodDialogs dialogs_;
  WindowTimer timer_;
  Sequencer sequencer_;
  AcceleratorFilter accelerators_;
  std::filesystem::path settingsName_;
  std::function<void(int)> endLoop_;
  int shutdownCode_ = 0;
  WindowTitleParts title_;
};

}  // namespace sorvenna
