#include "app/sequencer_app.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>

#include "app/runtime_error_report.h"
#include "platform/program_style.h"
#include "store/exit_status.h"
#include "store/settings_file.h"

namespace sorvenna {

TSequencerApp::TSequencerApp(PortBus& bus, std::optional<RecordOptions> record)
    : bus_(bus), record_(std::move(record)), help_(QCoreApplication::applicationDirPath()) {
  QApplication::setQuitOnLastWindowClosed(false);
  InstallProgramStyle();
}

TSequencerApp::~TSequencerApp() = default;

void TSequencerApp::CreateMainWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize(640, 480);
  window_ = std::make_unique<TSequencerWindow>(
      WindowSetup{bus_, size, beeper_, help_, CurrentStartDir(), SteadyClock(), record_});
}

bool TSequencerApp::StartInstance() {
  CreateMainWindow();
  window_->SetLoopEnd([](int status) { QCoreApplication::exit(status); });
  startOutcome_ = window_->PrepareWindow();
  if (startOutcome_.code != 0) return false;
  window_->show();
  window_->ActivateAccelerators();
  TSequencerWindow* window = window_.get();
  signals_ = std::make_unique<ShutdownSignals>([window] { window->Shutdown(Audience::NoOne); });
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, window,
                   [window](QSessionManager&) { window->Shutdown(Audience::NoOne); });
  return true;
}

int TSequencerApp::Run() {
  if (!StartInstance()) {
    // An ending signal closes the report's box as well: whoever sent it is
    // not there to click.
    signals_ = std::make_unique<ShutdownSignals>([] { QCoreApplication::exit(kExitReadFailed); });
    ReportRuntimeError(startOutcome_, nullptr, Audience::Operator);
    return kExitReadFailed;
  }
  const int status = QApplication::exec();
  window_.reset();
  return status;
}

}  // namespace sorvenna
