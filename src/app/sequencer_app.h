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
  explicit TSequencerApp(PortBus& bus, std::optional<RecordOptions> record = std::nullopt, TitleParts title = {});
  ~TSequencerApp();

  // Start-up and the loop; the program's exit status.
  int Run();
  // See TSequencerWindow::LatchExchangesSettled; nothing once the window is gone.
  void LatchExchangesSettled();

 private:
  bool StartInstance();
  void CreateMainWindow();

  PortBus& bus_;
  std::optional<RecordOptions> record_;
  TitleParts title_;
  SystemBeeper beeper_;
  DetachedHelpEngine help_;
  std::unique_ptr<TSequencerWindow> window_;
  std::unique_ptr<ShutdownSignals> signals_;
  FileOutcome startOutcome_;
};

}  // namespace sorvenna
