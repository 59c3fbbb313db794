#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "card/interface_card.h"
#include "display/chart_geometry.h"
#include "display/raster.h"
#include "editor/method_editor.h"
#include "editor/method_list.h"
#include "engine/run_controller.h"
#include "engine/schedule.h"
#include "record/run_record.h"
#include "sequencer/window_services.h"
#include "store/settings_file.h"
#include "store/settings_record.h"
#include "ui/window_interfaces.h"

namespace sorvenna {

// Where and how the runs are recorded, when the program is asked to.
struct RecordOptions {
  std::filesystem::path folder{};
  std::string card{};          // "simulated", "ports", "modbus-tcp", "modbus-rtu"
  std::string cardSettings{};  // what the card backend says of itself
  std::string note{};          // --note
  // A backend that sends the masks on (a Modbus module): each row also
  // gets when its frame went out and when the reply came.
  const LatchExchanges* exchanges = nullptr;
  WallClock wallClock = [] { return std::chrono::system_clock::now(); };
  const FileCalls* calls = &FileCalls::Real();
};

// Everything the main window is built over.
struct SequencerParts {
  PortBus& bus;
  Raster& raster;
  ChartGeometry geometry;
  WindowControls& controls;
  MethodMenu& menu;
  MethodDialogRunner& dialogs;
  WindowServices& services;
  MonotonicClock clock;
  std::filesystem::path startDir;
  std::optional<RecordOptions> record = std::nullopt;  // none: no run is recorded
  bool readOnly = false;                               // the settings file is never written
};

// The program's state and its command table without a window: the settings
// record, the card, the compiled schedule, the chart, the run controller,
// the editor panel and the method list, routed and wired to one another.
// The Qt main window and the tests that run the program without one share it.
// It is worked only through its commands, notifications, ticks and paints;
// what the run controller and the editor call back on stays its own.
class Sequencer final : private RunHost, private EditorHost {
 public:
  explicit Sequencer(const SequencerParts& parts);
  ~Sequencer() override;

  // Takes the card's lock for a new address before the program drives the
  // card there: empty, or why not (another program drives it).
  using CardClaim = std::function<std::string(std::uint16_t address)>;
  // For the real card, whose lock the program holds; none for a card of
  // the program's own.
  void SetCardClaim(CardClaim claim) { claimCard_ = std::move(claim); }

  // The set-up once the window and its controls exist: code 0, or the error
  // of a settings file that cannot be read (nothing else has run then).
  FileOutcome Prepare();
  // The same set-up on a record already read: the fuzz targets hand theirs
  // in without a file, and the save then writes wherever the name leads.
  void PrepareWith(const TSettings& loaded);
  // The settings saved once, whatever asks, to the file the start read and
  // only there: code 0, the file's error, or an outcome whose `change` says
  // that the name no longer leads to that file (nothing written; the window
  // decides with SaveWhereverTheNameLeads or SaveToNewFile). Read-only:
  // nothing is written. The timer is killed first, so that no tick reaches
  // the card once the program is ending.
  FileOutcome SaveOnce();
  // The program ends without the operator's choice (a signal, the session's
  // end, the display gone), before SaveOnce: a run going on is stopped with
  // the Stop mask, so that no valve stays in the run's mask with no program
  // left to switch it, and its record ends with `why`. The operator's Exit
  // leaves the valves as they are.
  void StopRunForProgramEnd(std::string_view why);
  // After a SaveOnce that found the target changed: the record written
  // wherever the name leads now, or to a new file in the start folder.
  FileOutcome SaveWhereverTheNameLeads() const;
  FileOutcome SaveToNewFile() const;
  bool HasShutDown() const { return shutDown_; }

  // A menu command or accelerator, and a child control's notification: the
  // command table first, then the editor panel.
  void Command(int command);
  void ControlNotification(int id, Notification code);
  void TimerTick() { run_.RunTick(); }
  // The backend has settled exchanges of latch writes: the record's rows
  // that waited for them go to its file.
  void LatchExchangesSettled();
  // A paint request: the chart with the state's mask, the last lamps and
  // the cursor.
  void DrawChart();

 private:
  friend class SequencerView;

  // RunHost
  void ApplyValveMask(std::uint8_t mask) override;
  void InvertCursor(const CursorRect& rect) override;
  void MoveCursor(const CursorRect& from, const CursorRect& to) override;
  void SetStatusText(std::string_view text) override;
  void SetWorkModeMarks(bool precision) override;
  // EditorHost
  RunStateCode RunState() const override { return run_.RunState(); }
  void EraseCursor() override { run_.EraseCursor(); }
  void CompileSchedule() override;

  void RunWorkCommand(int command);
  void RunAddressDialog();
  RunContext ContextOfRun(const RecordOptions& options) const;
  void ReportRecordFailure(std::string_view status, std::string_view detail);
  void RepaintLastLamps();

  std::filesystem::path startDir_;
  bool readOnly_;
  std::optional<LoadedFile> loaded_;  // what Prepare read, for the save to know it again
  TSettings settings_;
  InterfaceCard card_;
  ChartGeometry geometry_;
  Schedule schedule_;
  Raster& raster_;
  WindowControls& controls_;
  MethodMenu& menu_;
  WindowServices& services_;
  RunController run_;
  MethodEditor editor_;
  MethodList list_;
  std::unique_ptr<RunRecord> record_;
  std::optional<std::uint8_t> lastMask_;  // the mask last written, in any state
  CardClaim claimCard_;
  bool shutDown_ = false;
};

// What the tests and the screenshots read of the program's state, and no way
// to change it: they work the program as the window does.
class SequencerView {
 public:
  explicit SequencerView(const Sequencer& sequencer) : sequencer_(sequencer) {}

  const TSettings& Settings() const { return sequencer_.settings_; }
  const ChartGeometry& Geometry() const { return sequencer_.geometry_; }
  const Schedule& CompiledSchedule() const { return sequencer_.schedule_; }
  const RunController& Run() const { return sequencer_.run_; }
  RunStateCode RunState() const { return sequencer_.run_.RunState(); }
  std::uint16_t CardAddress() const { return sequencer_.card_.InterfaceAddress; }
  std::optional<std::uint8_t> LastMask() const { return sequencer_.lastMask_; }

 private:
  const Sequencer& sequencer_;
};

}  // namespace sorvenna
