/*
 * Joins the Qt widgets to the Sequencer, which holds the program's state: control notifications,
 * menu commands, accelerator keys and timer ticks go into it, and it calls back through
 * WindowServices for dialogs, the timer and the beep. PrepareWindow must succeed before the chart
 * is painted. The ways to end the program through its loop meet in Shutdown, which saves through
 * SaveSettingsAtEnd, reports a failure and calls endLoop_ with the exit status.
 * ShutdownWithoutDisplay makes the same save but returns its code instead.
 */
#include "app/sequencer_window.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "accelerator_table.h"
#include "app/address_dialog.h"
#include "app/runtime_error_report.h"
#include "app/settings_boxes.h"
#include "app/window_title.h"
#include "control_table.h"
#include "dialog_templates.h"
#include "icons.h"
#include "menu_table.h"
#include "platform/icon_pixmap.h"
#include "platform/latin1_text.h"
#include "platform/message_box.h"
#include "platform/template_dialog.h"
#include "store/exit_status.h"

namespace sorvenna {

namespace {

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 320;

ControlLayoutMeasures MeasuresOf(const ChartGeometry& geometry) {
  return {geometry.LaneBase, geometry.LaneStep, geometry.ChartRect.right};
}

}  // namespace

// Members are built in the header's order: sequencer_ is handed raster_, controls_, menu_ and
// dialogs_, so these must stay declared ahead of it, while the callbacks given to controls_, menu_
// and timer_ must not fire before it exists.
TSequencerWindow::TSequencerWindow(const WindowSetup& setup)
    : geometry_(ChartGeometry::FromScreen(setup.screen.width(), setup.screen.height())),
      raster_(0, 0, kWindowBackground),  // grows with the client area
      beeper_(setup.beeper),
      help_(setup.help),
      client_(new RasterView(raster_, this)),
      controls_(*client_, MainWindowControls(MeasuresOf(geometry_)),
                [this](int id, Notification code) { ControlNotification(id, code); }),
      menu_(*menuBar(), MainMenu(), [this](int command) { Command(command); }),
      dialogs_(*this),
      timer_([this] { sequencer_.TimerTick(); }),
      sequencer_(SequencerParts{setup.bus, raster_, geometry_, controls_, menu_, dialogs_, *this, setup.clock,
                                setup.startDir, setup.record, setup.readOnly}),
      accelerators_(*this, MainAccelerators(), [this](int command) { Command(command); }),
      settingsName_(setup.startDir / kSettingsFileName),
      title_{.backend = setup.backend, .readOnly = setup.readOnly} {
  setWindowTitle(WindowTitle(title_));
  setWindowIcon(IconPixmap(ProgramIcon()));
  setCentralWidget(client_);
  resize(kWindowWidth, kWindowHeight);
}

TSequencerWindow::~TSequencerWindow() {
  // sequencer_ is declared after timer_ and so destroyed before it; no tick may come in between.
  timer_.Kill();
  // Hidden while the program's state still exists: hiding takes the focus
  // from the controls, and a control reports losing it.
  hide();
}

FileOutcome TSequencerWindow::PrepareWindow() {
  const FileOutcome outcome = sequencer_.Prepare();
  // Set only on success, so a paint never draws from settings that could not be read.
  if (outcome.code == 0) client_->SetPaintRequest([this] { sequencer_.DrawChart(); });
  return outcome;
}

void TSequencerWindow::Shutdown(Audience audience) {
  if (sequencer_.HasShutDown()) {
    // Ending every loop also closes the box of a failed save that waits.
    if (audience == Audience::NoOne && endLoop_) endLoop_(shutdownCode_);
    return;
  }
  const FileOutcome outcome = SaveSettingsAtEnd(audience == Audience::Operator && HasRealDisplay());
  // Kept before the report, whose box may run its own loop: a signal then re-enters this method
  // and ends everything with this code.
  shutdownCode_ = outcome.code == 0 ? kExitDone : kExitSaveFailed;
  if (outcome.code != 0) {
    ReportRuntimeError(outcome, this, audience);
    if (endLoop_) endLoop_(shutdownCode_);
    return;
  }
  hide();
  if (endLoop_) endLoop_(0);
}

void TSequencerWindow::ShutdownUnasked(std::string_view why) {
  sequencer_.StopRunForProgramEnd(why);
  Shutdown(Audience::NoOne);
}

int TSequencerWindow::ShutdownWithoutDisplay() {
  sequencer_.StopRunForProgramEnd("display lost");
  // No box can open here, so a changed target leads straight to a new file.
  const FileOutcome outcome = SaveSettingsAtEnd(false);
  if (outcome.code != 0) ReportRuntimeError(outcome, nullptr, Audience::NoOne);
  return outcome.code;
}

FileOutcome TSequencerWindow::SaveSettingsAtEnd(bool mayAsk) {
  const FileOutcome changed = sequencer_.SaveOnce();
  // None covers a good save and a plain failure alike; only a name that leads elsewhere goes on.
  if (changed.change == TargetChange::None) return changed;
  const ChangedTargetChoice choice =
      mayAsk ? AskAboutChangedTarget(this, settingsName_, changed) : ChangedTargetChoice::WriteNewFile;
  switch (choice) {
    case ChangedTargetChoice::WriteThere: return sequencer_.SaveWhereverTheNameLeads();
    // Declining counts as success, so the exit status is that of a finished save.
    case ChangedTargetChoice::DoNotWrite: return {};
    case ChangedTargetChoice::WriteNewFile: break;
  }
  const FileOutcome newFile = sequencer_.SaveToNewFile();
  // A failed write is left to the caller's report.
  if (newFile.code == 0) SayWrittenToNewFile(settingsName_, changed, newFile);
  return newFile;
}

// The close is accepted even after a failed save; a repeated one finds the shutdown done and saves
// nothing more.
void TSequencerWindow::closeEvent(QCloseEvent* event) {
  Shutdown();
  event->accept();
}

// The main window has no dialog-style keyboard: Tab moves no focus.
bool TSequencerWindow::focusNextPrevChild(bool) { return false; }

void TSequencerWindow::RunAddressDialog(InterfaceCard& card) {
  TAddressDialog dialog(card, this);
  dialog.Run();
}

void TSequencerWindow::OpenAbout() {
  TemplateDialog about(AboutTemplateFor(title_), this);
  about.Run();
}

void TSequencerWindow::ShowError(ErrorKind kind, std::string_view cause) {
  ShowExclamationBox(this, FromLatin1(ErrorText(kind)), FromLatin1(cause));
}

Rgb TSequencerWindow::ButtonFaceColour() const {
  const QColor colour = palette().color(QPalette::Button);
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

}  // namespace sorvenna
