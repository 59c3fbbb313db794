#include "app/sequencer_app.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>

#include "app/runtime_error_report.h"
#include "platform/program_style.h"
#include "store/settings_file.h"

namespace sorvenna {

TSequencerApp::TSequencerApp(PortBus& bus, std::optional<RecordOptions> record, TitleParts title)
    : bus_(bus), record_(std::move(record)), title_(std::move(title)), help_(QCoreApplication::applicationDirPath()) {
  QApplication::setQuitOnLastWindowClosed(false);
  InstallProgramStyle();
}

TSequencerApp::~TSequencerApp() = default;

void TSequencerApp::CreateMainWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize(640, 480);
  window_ = std::make_unique<TSequencerWindow>(
      WindowSetup{bus_, size, beeper_, help_, CurrentStartDir(), SteadyClock(), record_, title_});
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

void TSequencerApp::LatchExchangesSettled() {
  if (window_) window_->LatchExchangesSettled();
}

int TSequencerApp::Run() {
  if (!StartInstance()) {
    // An ending signal closes the report's box as well: whoever sent it is
    // not there to click.
    const int code = startOutcome_.code;
    signals_ = std::make_unique<ShutdownSignals>([code] { QCoreApplication::exit(code); });
    return ReportRuntimeError(startOutcome_, nullptr, Audience::Operator);
  }
  const int status = QApplication::exec();
  window_.reset();
  return status;
}

}  // namespace sorvenna
