/*
 * Passes menu commands and control notifications on to the run controller, the method list and the
 * editor, and gives them the means to act: valve masks, lamps, cursor, chart, menu marks and
 * status text. The settings, schedule and card are shared between these parts, so a change made
 * through one is seen by the others. Prepare or PrepareWith has to fill the settings before a run;
 * SaveOnce ends the work, and from then on the editor gets no more commands. With record options,
 * a RunRecord observes the run controller and writes each run to a file.
 */
#include "sequencer/sequencer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "display/chart.h"
#include "display/device_context.h"
#include "display/lamps.h"
#include "store/record_check.h"
#include "store/settings_file.h"
#include "ui/command_ids.h"

namespace sorvenna {

namespace {

// The chart's edges are narrowed to 16 bits here and again in CompileSchedule, so cursor and
// schedule work over the same columns; both edges must fit that range.
CursorTrack TrackOf(const ChartGeometry& geometry) {
  return {static_cast<std::int16_t>(geometry.ChartRect.left), static_cast<std::int16_t>(geometry.ChartRect.right),
          geometry.CursorTop, geometry.CursorBottom};
}

PixelRect CursorLine(const CursorRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Lines further apart than this are inverted in a session each: the one box
// a session reports would carry the unchanged columns between them to the
// screen.
constexpr int kOneSessionReach = 8;

}  // namespace

Sequencer::Sequencer(const SequencerParts& parts)
    : startDir_(parts.startDir),
      readOnly_(parts.readOnly),
      card_(parts.bus),
      geometry_(parts.geometry),
      raster_(parts.raster),
      controls_(parts.controls),
      menu_(parts.menu),
      services_(parts.services),
      run_(card_, *this, services_, settings_, schedule_, TrackOf(geometry_), parts.clock),
      editor_(controls_, *this, settings_),
      list_(settings_, menu_, parts.dialogs, editor_, *this,
            [this](ErrorKind kind) { services_.ShowError(kind, {}); }) {
  // Without record options record_ stays null, which is why its users test it first.
  if (!parts.record) return;
  const RecordOptions& options = *parts.record;
  // The context function runs at the start of each run, long after this constructor, so it
  // captures a copy of the options and not the reference.
  record_ = std::make_unique<RunRecord>(
      RecordSetup{.folder = options.folder,
                  .context = [this, options] { return ContextOfRun(options); },
                  .wallClock = options.wallClock,
                  .monotonic = parts.clock,
                  .reportFailure = [this](std::string_view status,
                                          std::string_view detail) { ReportRecordFailure(status, detail); },
                  .calls = options.calls,
                  .exchanges = options.exchanges});
  run_.SetObserver(record_.get());
}

Sequencer::~Sequencer() = default;

RunContext Sequencer::ContextOfRun(const RecordOptions& options) const {
  // The bytes the settings file holds once the program saves it now.
  TSettings saved = settings_;
  // SaveOnce does the same to the real settings before it saves. Without it, the hash would miss
  // an address changed in the dialog since loading.
  saved.InterfaceAddress.Set(card_.InterfaceAddress);
  // The start stays empty here because RunRecord::Open fills it from the same instant that names
  // the file.
  return {.method = settings_.CurrentMethodRecord(),
          .slot = settings_.CurrentMethod,
          .precision = settings_.PrecisionWork != 0,
          .cardAddress = card_.InterfaceAddress,
          .card = options.card,
          .cardSettings = options.cardSettings,
          .settingsFile = (startDir_ / kSettingsFileName).string(),
          .settingsSha256 = SettingsSha256(saved),
          .note = options.note,
          .host = HostName(),
          .start = {}};
}

// The run goes on: the status line and standard error say it once.
void Sequencer::ReportRecordFailure(std::string_view status, std::string_view detail) {
  SetStatusText(status);
  // A string_view need not end in a zero byte, so the length goes along as the precision.
  std::fprintf(stderr, "sorvenna: %.*s\n", static_cast<int>(detail.size()), detail.data());
}

// Only ever between messages: the record's observer calls may take their time.
void Sequencer::LatchExchangesSettled() {
  if (record_) record_->SpellEnded();
}

FileOutcome Sequencer::Prepare() {
  const LoadResult loaded = LoadSettings(startDir_);
  // A failed load leaves the settings and loaded_ as they were.
  if (loaded.errorCode != 0) return {loaded.errorCode, loaded.file};
  loaded_ = loaded.found;
  PrepareWith(loaded.settings);
  return {};
}

void Sequencer::PrepareWith(const TSettings& loaded) {
  settings_ = loaded;
  // Corrected before anything else reads it, so the card gets its address from the corrected
  // record.
  CorrectLoadedRecord(settings_);
  card_.InterfaceAddress = settings_.InterfaceAddress.Get();
  list_.FillMethodMenu();
  list_.RefreshMethodMenu();
  run_.ApplyStoredWorkMode();
}

FileOutcome Sequencer::SaveOnce() {
  if (shutDown_) return {};
  // Set before the work starts, so a second call returns an empty outcome and neither ends the
  // record nor saves again.
  shutDown_ = true;
  services_.KillTimer();
  // Comes before the read-only return, so a run in progress gets its end line even when no
  // settings are saved.
  if (record_) record_->EndOfProgram();
  settings_.InterfaceAddress.Set(card_.InterfaceAddress);
  if (readOnly_) return {};
  return loaded_ ? SaveSettings(startDir_, settings_, *loaded_) : SaveSettings(startDir_, settings_);
}

void Sequencer::StopRunForProgramEnd(std::string_view why) {
  if (shutDown_) return;
  // The reason must be set before the stop, as RunRecord::Finish takes it in place of the state's
  // word when it writes the end line.
  if (record_) record_->EndWith(why);
  if (run_.RunState() == kRunState && !run_.StopForProgramEnd()) {
    const CardFaultLine cause = card_.WhyNoAnswer();
    std::fprintf(stderr, "sorvenna: %.*s during a run, and the Stop mask could not be written: %.*s\n",
                 static_cast<int>(why.size()), why.data(), static_cast<int>(cause.Text().size()), cause.Text().data());
  }
  // Writes out rows still waiting for their exchanges; if the stop has already closed the file,
  // only an unsaid failure is left to report.
  if (record_) record_->EndOfProgram();
}
FileOutcome Sequencer::SaveWhereverTheNameLeads() const { return SaveSettings(startDir_, settings_); }

FileOutcome Sequencer::SaveToNewFile() const { return SaveSettingsToNewFile(startDir_, settings_); }

void Sequencer::Command(int command) {
  switch (command) {
    case kRunCommand:
    case kStopCommand:
    case kPauseCommand:
    case kCleanCommand: RunWorkCommand(command); break;
    case kExitCommand: services_.Exit(); break;
    case kInsertMethodCommand: list_.InsertMethod(); break;
    case kDeleteMethodCommand: list_.DeleteMethod(); break;
    case kInterfaceSetupCommand: RunAddressDialog(); break;
    case kPrecisionWorkCommand: run_.SelectPrecisionWork(); break;
    case kCommonWorkCommand: run_.SelectCommonWork(); break;
    case kHelpIndexCommand: services_.OpenHelp(); break;
    case kAboutCommand: services_.OpenAbout(); break;
    default:
      if (IsMethodCommand(command)) list_.SelectMethod(MethodSlotOfCommand(command));
      break;
  }
  // Tested after the switch, so a shutdown during the command is noticed. Any command, handled
  // above or not, also reaches the editor.
  if (!shutDown_ && !editor_.Updating()) editor_.EditorCommand(command, Notification::Other);
}

void Sequencer::ControlNotification(int id, Notification code) {
  const bool workButton = id >= kRunButton && id <= kCleanButton;
  // The button's id is passed on as a command, so the button ids must equal the work command ids
  // and run without a gap from Run to Clean.
  if (workButton && code == Notification::Clicked) RunWorkCommand(id);
  if (!shutDown_ && !editor_.Updating()) editor_.EditorCommand(id, code);
}

void Sequencer::RunWorkCommand(int command) {
  switch (command) {
    case kRunCommand: run_.EnterRun(); break;
    case kStopCommand: run_.EnterStop(); break;
    case kPauseCommand: run_.EnterPause(); break;
    case kCleanCommand: run_.EnterClean(); break;
    default: break;
  }
}

// One card, one driver: an address whose card another program drives is
// refused, and the program stays on the card it holds.
void Sequencer::RunAddressDialog() {
  // The dialog changes the card itself, so the old address is kept to be put back on refusal. An
  // empty answer from claimCard_ means the new address is accepted.
  const std::uint16_t before = card_.InterfaceAddress;
  services_.RunAddressDialog(card_);
  if (!claimCard_ || card_.InterfaceAddress == before) return;
  const std::string refused = claimCard_(card_.InterfaceAddress);
  if (refused.empty()) return;
  card_.InterfaceAddress = before;
  std::fprintf(stderr, "sorvenna: %s\n", refused.c_str());
  services_.ShowError(ErrorKind::CardHeld, refused);
}

void Sequencer::ApplyValveMask(std::uint8_t mask) {
  card_.WriteValves(mask);
  DrawLamps(raster_, mask);
  lastMask_ = mask;
}

// Inverting the same line twice restores the picture, so one call both draws and removes the
// cursor.
void Sequencer::InvertCursor(const CursorRect& rect) {
  const PixelRect line = CursorLine(rect);
  DeviceContext dc(raster_, line);
  dc.InvertRect(line);
}

void Sequencer::MoveCursor(const CursorRect& from, const CursorRect& to) {
  // From column 100 to 108 the distance is 8 and one session covers both lines; to 109 it is 9 and
  // each line gets its own.
  if (std::abs(from.left - to.left) > kOneSessionReach) {
    InvertCursor(from);
    InvertCursor(to);
    return;
  }
  const PixelRect leaving = CursorLine(from), reached = CursorLine(to);
  DeviceContext dc(raster_, {std::min(leaving.left, reached.left), std::min(leaving.top, reached.top),
                             std::max(leaving.right, reached.right), std::max(leaving.bottom, reached.bottom)});
  dc.InvertRects(leaving, reached);
}

void Sequencer::SetStatusText(std::string_view text) { controls_.SetText(kStatusText, text); }

void Sequencer::SetWorkModeMarks(bool precision) {
  menu_.CheckItem(kPrecisionWorkCommand, precision);
  menu_.CheckItem(kCommonWorkCommand, !precision);
}

void Sequencer::CompileSchedule() {
  // The qualifier is needed because the member function of the same name hides the free one.
  schedule_ =
      sorvenna::CompileSchedule(settings_.CurrentMethodRecord(), static_cast<std::int16_t>(geometry_.ChartRect.left),
                                static_cast<std::int16_t>(geometry_.ChartRect.right));
  DrawChart();
}

void Sequencer::DrawChart() {
  const TMethod& method = settings_.CurrentMethodRecord();
  sorvenna::DrawChart(raster_, geometry_, schedule_, method, services_.ButtonFaceColour());
  // HeldMask names the method's field for a state that holds a mask. In such a state a redraw also
  // writes the valves, so an edited mask reaches the card at once.
  if (const auto held = HeldMask(run_.RunState())) {
    ApplyValveMask(method.*held);
  } else {
    RepaintLastLamps();
  }
  // Comes last, since drawing the chart paints over the inverted cursor line.
  run_.RestoreCursorAfterRepaint();
}

// A repaint leaves no blank or stale lamps: they show the mask last written,
// whatever the state. Before the first mask there is nothing to show.
void Sequencer::RepaintLastLamps() {
  // Asks whether a mask was written, not for its value, so a mask of 0 is drawn too.
  if (lastMask_) DrawLamps(raster_, *lastMask_);
}

}  // namespace sorvenna
