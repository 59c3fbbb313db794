// sorvenna-run: one method of a settings file run on the card without a
// window. As in the window, privilege ends in the first lines: the real
// ports are taken when asked for, every other right is given up, and only
// then is any file read.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "card/card_bus.h"
#include "card/card_lock.h"
#include "card/card_selection.h"
#include "card/port_access.h"
#include "card/process_privileges.h"
#include "record/record_csv.h"
#include "sorvenna_run/exit_status.h"
#include "sorvenna_run/headless_run.h"
#include "sorvenna_run/realtime.h"
#include "sorvenna_run/run_plan.h"
#include "sorvenna_run/runner_options.h"
#include "sorvenna_run/signal_time.h"
#include "store/program_output.h"
#include "store/record_check.h"
#include "store/settings_file.h"

namespace {

using namespace sorvenna;
using namespace sorvenna::runner;

void Say(const std::string& line) { std::fprintf(stderr, "sorvenna-run: %s\n", line.c_str()); }

// The record's folder is looked at before the run: a scheduled run whose
// record cannot be written at all does not start.
std::optional<std::filesystem::path> RecordFolder(const std::filesystem::path& given) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(given, error);
  if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

RunOutput::Form OutputForm(bool json) {
  if (json) return RunOutput::Form::Json;
  return isatty(STDOUT_FILENO) != 0 ? RunOutput::Form::Progress : RunOutput::Form::Plain;
}

int Run(const RunnerOptions& options, const StartupAccess& access, SignalTime& time) {
  // Read-only: the run never writes the file, and a file the user may only
  // read runs as well.
  LoadResult loaded = LoadRecordFrom(options.settingsFile, FileAccess::ReadOnly);
  if (loaded.errorCode != 0) {
    Say("cannot read the settings file " + DescribeFileError(loaded.errorCode, loaded.file));
    return kSettingsUnreadable;
  }
  // The record names the file by its bytes as they stand on the disk.
  const std::string fileSha256 = SettingsSha256(loaded.settings);
  CorrectLoadedRecord(loaded.settings);
  const RunPlanResult planned = PlanRun(loaded.settings, options);
  if (!planned.plan) {
    Say(planned.problem);
    return kUsage;
  }
  const RunPlan& plan = *planned.plan;

  HeldCard heldCard(options.card);
  if (const std::string refused = heldCard.Take(plan.settings.InterfaceAddress.Get()); !refused.empty()) {
    Say(refused);
    return kCardHeld;
  }

  std::optional<RunRecordPlace> record;
  if (options.record) {
    const std::optional<std::filesystem::path> folder = RecordFolder(*options.record);
    if (!folder) {
      Say("--record: " + options.record->string() + " is not a folder");
      return kRecordFailed;
    }
    record = RunRecordPlace{.folder = *folder,
                            .card = RecordCardName(options.card),
                            .cardSettings = RecordCardSettings(options.card),
                            .settingsFile = std::filesystem::absolute(options.settingsFile).string(),
                            .settingsSha256 = fileSha256,
                            .note = options.note};
  }
  if (NeedsPorts(options.card)) {
    const std::string message =
        access.ports.granted ? StoredAddressMessage(plan.settings.InterfaceAddress.Get()) : access.ports.message;
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  }

  const CardBus card = MakeCardBus(options.card, plan.settings.InterfaceAddress.Get());
  if (record && card.module != nullptr) {
    record->exchanges = card.module;
    record->replyWaitNs = std::int64_t{2} * options.card.module.responseTimeoutMs * 1'000'000;
  }
  RunOutput output(OutputForm(options.json), stdout, plan.settings.CurrentMethodRecord(), plan.settings.CurrentMethod,
                   plan.precision, [&time] { return time.Now(); });
  output.SetNote(options.note);
  HeadlessRun run(RunSetup{*card.bus, plan.settings, plan.precision, time, output, record});
  if (plan.precision) {
    if (const std::string refused = EnterRealTime(); !refused.empty()) std::fprintf(stderr, "%s\n", refused.c_str());
  }
  const RunOutcome outcome = run.Run();
  if (outcome.exitStatus == kCardSilent) {
    Say("the card does not answer (Interface LPQ-716 error." +
        (outcome.cardFault.empty() ? std::string() : " " + outcome.cardFault) +
        "); the valves keep the last mask written");
  }
  return outcome.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  // Reading the command line touches no file.
  const ParsedRunnerOptions parsed = ParseRunnerOptions(std::vector<std::string>(argv, argv + argc));
  const bool ports = parsed.options && NeedsPorts(parsed.options->card);
  const StartupAccess access = TakePortsAndDropPrivileges(ports);
  if (!access.failure.empty()) {
    std::fprintf(stderr, "%s\n", access.failure.c_str());
    return kPrivilegeFailure;
  }
  if (!parsed.options) return PrintAndEnd("sorvenna-run", parsed.output, parsed.exitStatus);
  // A reader that goes away (a pipe to a scheduler that ended) must not end
  // the run between two writes: its output is lost, the run goes on.
  std::signal(SIGPIPE, SIG_IGN);
  // From here an ending signal waits for the run loop, which answers it.
  SignalTime time;
  if (!time.Ready()) {
    Say("cannot catch the ending signals");
    return kPrivilegeFailure;
  }
  return Run(*parsed.options, access, time);
}
