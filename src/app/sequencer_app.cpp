#include "app/sequencer_app.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>

#include "app/runtime_error_report.h"
#include "app/settings_boxes.h"
#include "platform/program_style.h"
#include "store/exit_status.h"
#include "store/settings_file.h"

namespace sorvenna {

TSequencerApp::TSequencerApp(PortBus& bus, std::optional<RecordOptions> record, Sequencer::CardClaim claimCard,
                             std::string backend)
    : bus_(bus),
      record_(std::move(record)),
      claimCard_(std::move(claimCard)),
      backend_(std::move(backend)),
      help_(QCoreApplication::applicationDirPath()) {
  QApplication::setQuitOnLastWindowClosed(false);
  InstallProgramStyle();
}

TSequencerApp::~TSequencerApp() = default;

void TSequencerApp::CreateMainWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize(640, 480);
  window_ = std::make_unique<TSequencerWindow>(
      WindowSetup{bus_, size, beeper_, help_, CurrentStartDir(), SteadyClock(), record_, readOnly_, backend_});
  window_->SetCardClaim(claimCard_);
}

// A lock that cannot be taken at all (a folder the user may not write, a
// file system without locks) lets the session go on: the load says what is
// wrong with the file itself, if anything.
std::optional<int> TSequencerApp::TakeSessionLock() {
  const std::filesystem::path startDir = CurrentStartDir();
  SessionLock::Attempt attempt = SessionLock::Take(startDir);
  lock_ = std::move(attempt.lock);
  if (attempt.code != kFileInUseCode) return std::nullopt;
  const std::filesystem::path name = startDir / kSettingsFileName;
  if (HasRealDisplay()) {
    // An ending signal answers the box as Quit: whoever sent it is not there to click.
    signals_ = std::make_unique<ShutdownSignals>([](int) { QCoreApplication::exit(kExitSettingsInUse); });
    readOnly_ = AskToOpenReadOnly(name, attempt.holder);
    if (readOnly_) return std::nullopt;
  }
  SayInUse(name, attempt.holder);
  return kExitSettingsInUse;
}

bool TSequencerApp::StartInstance() {
  CreateMainWindow();
  window_->SetLoopEnd([](int status) { QCoreApplication::exit(status); });
  startOutcome_ = window_->PrepareWindow();
  if (startOutcome_.code != 0) return false;
  window_->show();
  window_->ActivateAccelerators();
  TSequencerWindow* window = window_.get();
  signals_ = std::make_unique<ShutdownSignals>([window](int signal) { window->ShutdownUnasked(SignalEnding(signal)); });
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, window,
                   [window](QSessionManager&) { window->ShutdownUnasked("session end"); });
  displayLoss_ = std::make_unique<DisplayLossGuard>(*window);
  return true;
}

void TSequencerApp::LatchExchangesSettled() {
  if (window_) window_->LatchExchangesSettled();
}

int TSequencerApp::Run() {
  if (const std::optional<int> refused = TakeSessionLock()) return *refused;
  if (!StartInstance()) {
    // An ending signal closes the report's box as well: whoever sent it is
    // not there to click.
    signals_ = std::make_unique<ShutdownSignals>([](int) { QCoreApplication::exit(kExitReadFailed); });
    ReportRuntimeError(startOutcome_, nullptr, Audience::Operator);
    return kExitReadFailed;
  }
  const int status = QApplication::exec();
  displayLoss_.reset();
  window_.reset();
  lock_.reset();
  return status;
}

}  // namespace sorvenna
