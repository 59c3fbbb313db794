// The sequencer: the card is chosen on the command line (the simulated card
// unless --card=ports). Privilege ends in the first lines: the real ports are
// taken, every right the window does not need is given up, and only then is
// any file read or the window library started.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/program_options.h"
#include "app/sequencer_app.h"
#include "app/shutdown_signals.h"
#include "card/linux_ports.h"
#include "card/process_privileges.h"
#include "card/simulated_card.h"
#include "platform/command_line.h"
#include "store/exit_status.h"
#include "store/program_output.h"
#include "store/settings_file.h"

namespace {

// The address the settings file in the start-up directory holds, read only
// to say at once when no card can answer there, the way the program reads
// the file again later: a FIFO or a device there blocks nothing and counts as
// no file.
std::uint16_t StoredAddress() {
  const auto loaded = sorvenna::LoadSettings(sorvenna::CurrentStartDir(), sorvenna::FileAccess::ReadOnly);
  return loaded.errorCode == 0 ? loaded.settings.InterfaceAddress.Get() : sorvenna::kDefaultInterfaceAddress;
}

std::string SimulatedCardSettings(std::uint16_t address) {
  char text[48] = {};
  std::snprintf(text, sizeof text, "in the program, answering at 0x%x", static_cast<unsigned>(address));
  return text;
}

// The folder is looked at once here, so that a mistyped name is said at
// once; a folder that goes away later only cuts the records.
std::optional<sorvenna::RecordOptions> RecordOptionsOf(const sorvenna::ProgramOptions& options, std::string& problem) {
  if (options.recordFolder.isEmpty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(options.recordFolder.toStdString(), error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    problem = "sorvenna: --record: " + options.recordFolder.toStdString() + " is not a folder\n";
    return std::nullopt;
  }
  const bool ports = options.card == sorvenna::ProgramOptions::Card::Ports;
  return sorvenna::RecordOptions{.folder = folder,
                                 .card = ports ? "ports" : "simulated",
                                 .cardSettings = ports ? "the PC's I/O ports, taken by sorvenna-card"
                                                       : SimulatedCardSettings(options.simulatedAddress),
                                 .note = sorvenna::BytesOf(options.note)};
}

std::unique_ptr<sorvenna::PortBus> MakeBus(const sorvenna::ProgramOptions& options) {
  if (options.card == sorvenna::ProgramOptions::Card::Ports) return std::make_unique<sorvenna::LinuxPorts>();
  return std::make_unique<sorvenna::SimulatedCard>(options.simulatedAddress);
}

}  // namespace

int main(int argc, char** argv) {
  // Reading the command line touches no file and starts no application object.
  const sorvenna::ProgramOptionsResult parsed = sorvenna::ParseProgramOptions(sorvenna::ArgumentsOf(argc, argv));
  const bool ports = parsed.options && parsed.options->card == sorvenna::ProgramOptions::Card::Ports;
  const sorvenna::StartupAccess access = sorvenna::TakePortsAndDropPrivileges(ports);
  if (!access.failure.empty()) {
    std::fprintf(stderr, "sorvenna: %s\n", access.failure.c_str());
    return sorvenna::kExitPrivilegeKept;
  }
  if (!parsed.options) return sorvenna::PrintAndEnd("sorvenna", sorvenna::BytesOf(parsed.output), parsed.exitStatus);
  std::string problem;
  std::optional<sorvenna::RecordOptions> record = RecordOptionsOf(*parsed.options, problem);
  if (!problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return sorvenna::kExitUsage;
  }
  if (ports) {
    std::string message = access.ports.message;
    if (access.ports.granted) message = sorvenna::StoredAddressMessage(StoredAddress());
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  }
  sorvenna::ShutdownSignals::Install();
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  const std::unique_ptr<sorvenna::PortBus> bus = MakeBus(*parsed.options);
  sorvenna::TSequencerApp sequencer(*bus, std::move(record));
  return sequencer.Run();
}
