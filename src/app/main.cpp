// The sequencer: the card is chosen on the command line (the simulated card
// unless --card=ports); the real ports are taken before anything else runs,
// then the window library starts.
#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/program_options.h"
#include "app/sequencer_app.h"
#include "app/shutdown_signals.h"
#include "card/linux_ports.h"
#include "card/simulated_card.h"
#include "platform/command_line.h"
#include "store/settings_file.h"

namespace {

// The address the settings file in the start-up directory holds, read only
// to know which ports to ask for; the program reads the file again later.
std::uint16_t StoredAddress() {
  const auto loaded = sorvenna::LoadRecordFrom(sorvenna::CurrentStartDir() / sorvenna::kSettingsFileName,
                                               sorvenna::FileAccess::ReadOnly);
  return loaded.errorCode == 0 ? loaded.settings.InterfaceAddress.Get() : sorvenna::kDefaultInterfaceAddress;
}

std::unique_ptr<sorvenna::PortBus> MakeBus(const sorvenna::ProgramOptions& options) {
  if (options.card == sorvenna::ProgramOptions::Card::Ports) return std::make_unique<sorvenna::LinuxPorts>();
  return std::make_unique<sorvenna::SimulatedCard>(options.simulatedAddress);
}

}  // namespace

int main(int argc, char** argv) {
  const sorvenna::ProgramOptionsResult parsed = sorvenna::ParseProgramOptions(sorvenna::ArgumentsOf(argc, argv));
  if (!parsed.options) {
    std::fputs(sorvenna::BytesOf(parsed.output).c_str(), parsed.exitStatus == 0 ? stdout : stderr);
    return parsed.exitStatus;
  }
  if (parsed.options->card == sorvenna::ProgramOptions::Card::Ports) {
    const sorvenna::PortAccessReport access = sorvenna::AcquirePortAccess(StoredAddress());
    if (!access.message.empty()) std::fprintf(stderr, "%s\n", access.message.c_str());
  }
  sorvenna::ShutdownSignals::Install();
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  const std::unique_ptr<sorvenna::PortBus> bus = MakeBus(*parsed.options);
  sorvenna::TSequencerApp sequencer(*bus);
  return sequencer.Run();
}
