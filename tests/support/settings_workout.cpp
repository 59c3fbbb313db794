/*
 * Takes a settings file through a whole session in a headless window: load, select and run each
 * method slot, put the selection back, shut down, and compare the saved file with what was loaded.
 * Findings are gathered as text in the report instead of ending the workout, so a bad slot does
 * not keep later ones from being tried. The selection must be restored before Shutdown, because
 * the final comparison expects the loaded one.
 */
#include "support/settings_workout.h"

#include <algorithm>
#include <cstring>

#include "store/settings_file.h"
#include "support/headless_window.h"
#include "ui/command_ids.h"

namespace sorvenna::reliability {

namespace {

// The counter's last meaningful reading.
constexpr std::int64_t kLastCount = 2'147'483'647;

void Note(WorkoutReport& report, const std::string& where, const std::vector<std::string>& found) {
  for (const std::string& text : found) report.violations.push_back(where + ": " + text);
}

// Counter readings at each timer message: the first third 55 ms apart, the
// rest spread so that the last message comes after the run's end, within
// the counter's range.
std::vector<std::int64_t> TimerCounts(const TMethod& method, int messages) {
  // A cycle count below 1 is taken as one cycle.
  const long double total = method.CycleTime.Value() * std::max<int>(method.CycleCount.Get(), 1);
  // The target lies 5 % past the end of the run. Clamping keeps it convertible to a counter
  // reading; a run longer than the counter's range is then not reached to its end, and the Stop
  // command cuts it off.
  const long double endCounts =
      std::clamp(total * 1.05L * kCountsPerSecond, 0.0L, static_cast<long double>(kLastCount));
  std::vector<std::int64_t> counts;
  const int early = messages / 3;
  for (int i = 1; i <= early; ++i) counts.push_back(std::min<std::int64_t>(i * kTimerPeriodCounts, kLastCount));
  const std::int64_t start = counts.empty() ? 0 : counts.back();
  const int late = messages - early;
  for (int i = 1; i <= late; ++i) {
    const long double share = static_cast<long double>(i) / late;
    // With 9 messages, 3 are early and 6 late, the late ones aiming at 1/6, 2/6 and so on up to
    // the whole of endCounts. In a short run those shares can lie below the last early reading, so
    // `start` keeps the readings from going backwards.
    counts.push_back(std::max(start, static_cast<std::int64_t>(endCounts * share)));
  }
  return counts;
}

bool CycleEndHeld(const Schedule& schedule, const Float48& cycleTime) {
  // Without a positive cycle time the value is expected in entry 1. Otherwise it must occur
  // exactly once between the first and last entries, which are both left out of the search.
  if (!(cycleTime.Value() > 0.0L)) return schedule.EventTimes[1] == cycleTime;
  return std::count(schedule.EventTimes.begin() + 1, schedule.EventTimes.end() - 1, cycleTime) == 1;
}

// Runs the current method and stops it; checks the run on every message.
void RunCurrentMethod(HeadlessWindow& window, WorkoutReport& report, SlotOutcome& outcome,
                      const WorkoutOptions& options, const std::string& where) {
  const TMethod& method = window.Method();
  // Clears what earlier slots wrote, so that the latch stored at the end belongs to this run.
  window.card.ClearWrites();
  // The run ends with a beep and the Stop mask, in a timer message or, in
  // precision work, in the spell that Run itself polls.
  const auto noteEnd = [&](int beepsBefore) {
    // A changed beep count is the sign that the run has ended; without one there is nothing to
    // check.
    if (window.services.beeps == beepsBefore) return;
    outcome.finished = true;
    if (window.State() != kStopState || window.LastMask() != method.StopValves) {
      report.violations.push_back(where + ": the run ended without the Stop mask");
    }
  };
  window.card.SetCount(0);  // as the restart at Run leaves the counter
  // Sampled before the command, since a run in precision work can end before Command returns.
  const int beepsBeforeRun = window.services.beeps;
  window.Command(kRunCommand);
  noteEnd(beepsBeforeRun);
  // Not being in the Run state is a refusal only if the run has not already finished inside the
  // command.
  if (window.State() != kRunState && !outcome.finished) report.violations.push_back(where + ": Run refused");
  std::int64_t previous = 0;
  for (const std::int64_t count : TimerCounts(method, options.timerMessages)) {
    // Readings left once the timer is off are not delivered, so fewer messages than
    // options.timerMessages may be counted.
    if (!window.TimerRunning()) break;
    const int beeps = window.services.beeps;
    // Each message spans from the previous reading to this one; the first begins at 0, where the
    // counter was set above.
    window.TimerMessageOver(previous, count);
    previous = count;
    ++outcome.timerMessages;
    noteEnd(beeps);
    if (window.Run().NextEvent() >= kEventEntries) {
      report.violations.push_back(where + ": NextEvent " + std::to_string(window.Run().NextEvent()));
      break;
    }
  }
  // Sent even when the run ended by itself, so the next slot starts from the Stop state in either
  // case.
  window.Command(kStopCommand);
  if (window.State() != kStopState || window.TimerRunning() || window.LastMask() != method.StopValves) {
    report.violations.push_back(where + ": Stop did not take effect");
  }
  outcome.latch = window.card.ValveWrites();
}

void WorkOutMethods(HeadlessWindow& window, WorkoutReport& report, const WorkoutOptions& options) {
  Note(report, "after set-up", window.Violations());
  // LastMethod is itself a valid slot, so the bound is inclusive.
  for (int slot = 0; slot <= window.Settings().LastMethod; ++slot) {
    const std::string where = "slot " + std::to_string(slot);
    SlotOutcome outcome;
    window.Command(MethodCommand(slot));
    Note(report, where, window.Violations());
    if (!window.PanelShowsMethod()) report.violations.push_back(where + ": the panel shows something else");
    // The menu lists the slots in reverse: with LastMethod 3, slot 3 is at index 0 and slot 0 at
    // index 3.
    outcome.menuText = window.menu.Items()[static_cast<std::size_t>(window.Settings().LastMethod - slot)].text;
    outcome.shownName = window.controls.GetText(kMethodNameText);
    outcome.shownCycleTime = window.controls.GetText(kCycleTimeEdit);
    outcome.cycleEndHeld = CycleEndHeld(window.Table(), window.Method().CycleTime);
    // Even slots run in common work and odd ones in precision work, whatever the file says, which
    // is why the mode has to be restored afterwards.
    window.Command(slot % 2 == 0 ? kCommonWorkCommand : kPrecisionWorkCommand);
    RunCurrentMethod(window, report, outcome, options, where);
    Note(report, where + " after the run", window.Violations());
    report.slots.push_back(std::move(outcome));
  }
}

// The operator puts the selection and the work mode back as they were.
void RestoreSelection(HeadlessWindow& window, const TSettings& loaded) {
  window.Command(MethodCommand(loaded.CurrentMethod));
  window.Command(loaded.PrecisionWork != 0 ? kPrecisionWorkCommand : kCommonWorkCommand);
}

bool SavedAsLoaded(const std::filesystem::path& startDir, TSettings expected) {
  // Restoring through the menu command loses the exact nonzero value, so a loaded 5 is expected
  // back as 1.
  expected.PrecisionWork = expected.PrecisionWork != 0 ? 1 : 0;
  const LoadResult again = LoadSettings(startDir);
  // The comparison covers the record's whole memory, and the size check catches bytes left over
  // behind it.
  return again.errorCode == 0 && std::memcmp(&again.settings, &expected, sizeof expected) == 0 &&
         std::filesystem::file_size(startDir / kSettingsFileName) == sizeof expected;
}

}  // namespace

WorkoutReport WorkOutSettingsFile(const std::filesystem::path& startDir, const WorkoutOptions& options) {
  WorkoutReport report;
  HeadlessWindow window(startDir, {options.screenWidth, options.screenHeight});
  window.clockStepNs = options.clockStepNs;
  report.loadError = window.Prepare();
  // After a failed load no slot is run and Shutdown is not called.
  if (report.loadError != 0) return report;
  // Taken before the workout changes selection and mode; both the restore and the final comparison
  // depend on it.
  report.loaded = window.Settings();

  WorkOutMethods(window, report, options);
  RestoreSelection(window, report.loaded);
  Note(report, "at exit", window.Violations());

  report.saveError = window.Shutdown();
  report.savedAsLoaded = report.saveError == 0 && SavedAsLoaded(startDir, report.loaded);
  return report;
}

}  // namespace sorvenna::reliability
