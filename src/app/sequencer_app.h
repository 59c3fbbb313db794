#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/display_loss.h"
#include "app/sequencer_window.h"
#include "app/shutdown_signals.h"
#include "platform/beeper.h"
#include "platform/help_engine.h"
#include "store/session_lock.h"

namespace sorvenna {

// The application object: creates, sets up and shows the main window, then
// lets the accelerators act and runs the loop until the window shuts down.
// Closing the window, Exit, the three ending signals and the desktop
// session's end all come to the window's one shutdown.
class TSequencerApp final {
 public:
  // `claimCard` moves the real card's lock with the address (none: no lock);
  // `backend` names what drives the valves in the title (the real card: none).
  explicit TSequencerApp(PortBus& bus, std::optional<RecordOptions> record = std::nullopt,
                         Sequencer::CardClaim claimCard = {}, std::string backend = {});
  ~TSequencerApp();

  // Start-up and the loop; the program's exit status.
  int Run();
  // See TSequencerWindow::LatchExchangesSettled; nothing once the window is gone.
  void LatchExchangesSettled();

 private:
  // One settings file, one window: the session's lock, or the operator's
  // choice to open the file read-only. The exit status where the program
  // must not start.
  std::optional<int> TakeSessionLock();
  bool StartInstance();
  void CreateMainWindow();

  PortBus& bus_;
  std::optional<RecordOptions> record_;
  Sequencer::CardClaim claimCard_;
  std::string backend_;
  SystemBeeper beeper_;
  DetachedHelpEngine help_;
  std::unique_ptr<TSequencerWindow> window_;
  std::unique_ptr<ShutdownSignals> signals_;
  std::unique_ptr<DisplayLossGuard> displayLoss_;
  std::unique_ptr<SessionLock> lock_;  // released after the window's save
  bool readOnly_ = false;
  FileOutcome startOutcome_;
};

}  // namespace sorvenna
