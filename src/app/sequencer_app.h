#pragma once

#include <memory>
#include <optional>

#include "app/sequencer_window.h"
#include "app/shutdown_signals.h"
#include "platform/beeper.h"
#include "platform/help_engine.h"

namespace sorvenna {

// The application object: creates, sets up and shows the main window, then
// lets the accelerators act and runs the loop until the window shuts down.
// Closing the window, Exit, the three ending signals and the desktop
// session's end all come to the window's one shutdown.
class TSequencerApp final {
 public:
  // `claimCard` moves the real card's lock with the address (none: no lock).
  explicit TSequencerApp(PortBus& bus, std::optional<RecordOptions> record = std::nullopt,
                         Sequencer::CardClaim claimCard = {});
  ~TSequencerApp();

  // Start-up and the loop; the program's exit status.
  int Run();

 private:
  bool StartInstance();
  void CreateMainWindow();

  PortBus& bus_;
  std::optional<RecordOptions> record_;
  Sequencer::CardClaim claimCard_;
  SystemBeeper beeper_;
  DetachedHelpEngine help_;
  std::unique_ptr<TSequencerWindow> window_;
  std::unique_ptr<ShutdownSignals> signals_;
  FileOutcome startOutcome_;
};

}  // namespace sorvenna
