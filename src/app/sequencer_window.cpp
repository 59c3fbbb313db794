#include "app/sequencer_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <algorithm>

#include "accelerator_table.h"
#include "app/address_dialog.h"
#include "app/runtime_error_report.h"
#include "control_table.h"
#include "dialog_templates.h"
#include "display/chart.h"
#include "display/device_context.h"
#include "display/lamps.h"
#include "editor/command_ids.h"
#include "icons.h"
#include "menu_table.h"
#include "platform/icon_pixmap.h"
#include "platform/latin1_text.h"
#include "platform/message_box.h"
#include "platform/template_dialog.h"
#include "store/record_check.h"
#include "store/settings_file.h"

namespace sorvenna {

namespace {

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 320;
constexpr int kStripRight = 1300;  // the strip and the top frame reach this far on any screen
constexpr Rgb kWindowBackground{255, 255, 255};

ControlLayoutMeasures MeasuresOf(const ChartGeometry& geometry) {
  return {geometry.LaneBase, geometry.LaneStep, geometry.ChartRect.right};
}

CursorTrack TrackOf(const ChartGeometry& geometry) {
  return {static_cast<std::int16_t>(geometry.ChartRect.left), static_cast<std::int16_t>(geometry.ChartRect.right),
          geometry.CursorTop, geometry.CursorBottom};
}

Rgb RgbOf(const QColor& colour) {
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

}  // namespace

TSequencerWindow::TSequencerWindow(const WindowSetup& setup)
    : startDir_(setup.startDir),
      card_(setup.bus),
      geometry_(ChartGeometry::FromScreen(setup.screen.width(), setup.screen.height())),
      raster_(std::max(setup.screen.width(), kStripRight), setup.screen.height(), kWindowBackground),
      beeper_(setup.beeper),
      help_(setup.help),
      client_(new RasterView(raster_, this)),
      controls_(*client_, MainWindowControls(MeasuresOf(geometry_)),
                [this](int id, Notification code) { ControlNotification(id, code); }),
      menu_(*menuBar(), MainMenu(), [this](int command) { Command(command); }),
      dialogs_(*this),
      timer_([this] { run_.RunTick(); }),
      run_(card_, *this, settings_, schedule_, TrackOf(geometry_), setup.clock),
      editor_(controls_, *this, settings_),
      list_(settings_, menu_, dialogs_, editor_, *this, [this](ErrorKind kind) { ShowError(kind); }),
      accelerators_(*this, MainAccelerators(), [this](int command) { Command(command); }) {
  setWindowTitle(QString::fromLatin1(kProgramCaption));
  setWindowIcon(IconPixmap(ProgramIcon()));
  setCentralWidget(client_);
  resize(kWindowWidth, kWindowHeight);
}

TSequencerWindow::~TSequencerWindow() { timer_.Kill(); }

int TSequencerWindow::PrepareWindow() {
  LoadResult loaded = LoadSettings(startDir_);
  if (loaded.errorCode != 0) return loaded.errorCode;
  settings_ = loaded.settings;
  CorrectLoadedRecord(settings_);
  card_.InterfaceAddress = settings_.InterfaceAddress.Get();
  list_.FillMethodMenu();
  list_.RefreshMethodMenu();
  run_.ApplyStoredWorkMode();
  client_->SetPaintRequest([this] { DrawChart(); });
  return 0;
}

void TSequencerWindow::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // No tick may reach the card once the program is ending.
  timer_.Kill();
  settings_.InterfaceAddress.Set(card_.InterfaceAddress);
  const int code = SaveSettings(startDir_, settings_);
  if (code != 0) {
    ReportRuntimeError(code, this);
    if (endLoop_) endLoop_(code);
    return;
  }
  hide();
  if (endLoop_) endLoop_(0);
}

void TSequencerWindow::closeEvent(QCloseEvent* event) {
  Shutdown();
  event->accept();
}

// The main window has no dialog-style keyboard: Tab moves no focus.
bool TSequencerWindow::focusNextPrevChild(bool) { return false; }

void TSequencerWindow::Command(int command) {
  switch (command) {
    case kRunCommand:
    case kStopCommand:
    case kPauseCommand:
    case kCleanCommand: RunWorkCommand(command); break;
    case kExitCommand: Shutdown(); break;
    case kInsertMethodCommand: list_.InsertMethod(); break;
    case kDeleteMethodCommand: list_.DeleteMethod(); break;
    case kInterfaceSetupCommand: InterfaceSetup(); break;
    case kPrecisionWorkCommand: run_.SelectPrecisionWork(); break;
    case kCommonWorkCommand: run_.SelectCommonWork(); break;
    case kHelpIndexCommand: help_.OpenIndex(); break;
    case kAboutCommand: OpenAbout(); break;
    default:
      if (IsMethodCommand(command)) list_.SelectMethod(MethodSlotOfCommand(command));
      break;
  }
  if (!shutDown_ && !editor_.Updating()) editor_.EditorCommand(command, Notification::Other);
}

void TSequencerWindow::ControlNotification(int id, Notification code) {
  const bool workButton = id >= kRunButton && id <= kCleanButton;
  if (workButton && code == Notification::Clicked) RunWorkCommand(id);
  if (!shutDown_ && !editor_.Updating()) editor_.EditorCommand(id, code);
}

void TSequencerWindow::RunWorkCommand(int command) {
  switch (command) {
    case kRunCommand: run_.EnterRun(); break;
    case kStopCommand: run_.EnterStop(); break;
    case kPauseCommand: run_.EnterPause(); break;
    case kCleanCommand: run_.EnterClean(); break;
    default: break;
  }
}

void TSequencerWindow::InterfaceSetup() {
  TAddressDialog dialog(card_, this);
  dialog.Run();
}

void TSequencerWindow::OpenAbout() {
  TemplateDialog about(AboutTemplate(), this);
  about.Run();
}

void TSequencerWindow::ApplyValveMask(std::uint8_t mask) {
  card_.WriteValves(mask);
  DrawLamps(raster_, mask);
  lastMask_ = mask;
}

void TSequencerWindow::InvertCursor(const CursorRect& rect) {
  DeviceContext dc(raster_);
  dc.InvertRect({rect.left, rect.top, rect.right, rect.bottom});
}

void TSequencerWindow::SetStatusText(std::string_view text) { controls_.SetText(kStatusText, text); }

void TSequencerWindow::ShowError(ErrorKind kind) { ShowExclamationBox(this, FromLatin1(ErrorText(kind))); }

void TSequencerWindow::SetWorkModeMarks(bool precision) {
  menu_.CheckItem(kPrecisionWorkCommand, precision);
  menu_.CheckItem(kCommonWorkCommand, !precision);
}

void TSequencerWindow::CompileSchedule() {
  schedule_ = sorvenna::CompileSchedule(settings_.CurrentMethodRecord(),
                                        static_cast<std::int16_t>(geometry_.ChartRect.left),
                                        static_cast<std::int16_t>(geometry_.ChartRect.right));
  DrawChart();
}

void TSequencerWindow::DrawChart() {
  const TMethod& method = settings_.CurrentMethodRecord();
  sorvenna::DrawChart(raster_, geometry_, schedule_, method, RgbOf(palette().color(QPalette::Button)));
  switch (run_.RunState()) {
    case kStopState: ApplyValveMask(method.StopValves); break;
    case kPauseState: ApplyValveMask(method.PauseValves); break;
    case kCleanState: ApplyValveMask(method.CleanValves); break;
    default: RepaintLastLamps(); break;
  }
  run_.RestoreCursorAfterRepaint();
}

// A repaint leaves no blank or stale lamps: they show the mask last written,
// whatever the state. Before the first mask there is nothing to show.
void TSequencerWindow::RepaintLastLamps() {
  if (lastMask_) DrawLamps(raster_, *lastMask_);
}

}  // namespace sorvenna
