// The sequencer: the card is chosen on the command line (the simulated card
// unless --card=ports or a Modbus module), or else in the user's card file.
// Privilege ends in the first lines: the real ports are taken, every right
// the window does not need is given up, and only then is any file read or
// the window library started. The card file cannot choose the ports, so
// the command line alone decides about them.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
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
#include "card/modbus_bus.h"
#include "card/process_privileges.h"
#include "card/simulated_card.h"
#include "platform/command_line.h"
#include "store/settings_file.h"

namespace {

// The process could not give up a right it must not keep.
constexpr int kPrivilegeFailureStatus = 1;
// A card file is a few lines; anything longer is not one.
constexpr qint64 kLongestCardFile = 4096;

// The user's card file where there is one: read once, after the privileges
// are gone. One that cannot be read is said and left aside.
std::optional<sorvenna::UserCardFile> ReadUserCardFile() {
  const QString path = sorvenna::UserCardFilePath();
  if (path.isEmpty() || !QFileInfo::exists(path)) return std::nullopt;
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "sorvenna: cannot read %s; it is left aside\n", path.toLocal8Bit().constData());
    return std::nullopt;
  }
  return sorvenna::UserCardFile{path, QString::fromUtf8(file.read(kLongestCardFile))};
}

// What the title and the About box name; nothing for the real card.
sorvenna::TitleParts TitleOf(const sorvenna::ProgramOptions& options) {
  switch (options.card) {
    case sorvenna::ProgramOptions::Card::Ports: return {};
    case sorvenna::ProgramOptions::Card::Simulated: return {"simulated card"};
    case sorvenna::ProgramOptions::Card::Modbus: return {sorvenna::ModuleTitle(options.module)};
  }
  return {};
}

// The card as the run record's header names it.
std::string RecordedCard(const sorvenna::ProgramOptions& options) {
  switch (options.card) {
    case sorvenna::ProgramOptions::Card::Ports: return "ports";
    case sorvenna::ProgramOptions::Card::Simulated: return "simulated";
    case sorvenna::ProgramOptions::Card::Modbus: return sorvenna::ModuleDescription(options.module);
  }
  return {};
}

// The address the settings file in the start-up directory holds, read only
// to say at once when no card can answer there, the way the program reads
// the file again later: a FIFO or a device there blocks nothing and counts as
// no file.
std::uint16_t StoredAddress() {
  const auto loaded = sorvenna::LoadSettings(sorvenna::CurrentStartDir(), sorvenna::FileAccess::ReadOnly);
  return loaded.errorCode == 0 ? loaded.settings.InterfaceAddress.Get() : sorvenna::kDefaultInterfaceAddress;
}

// The folder is looked at once here, so that a mistyped name is said at
// once; a folder that goes away later only cuts the records.
std::optional<sorvenna::RecordOptions> RecordOptionsOf(const sorvenna::ProgramOptions& options,
                                                       const sorvenna::LatchExchanges* exchanges,
                                                       std::string& problem) {
  if (options.recordFolder.isEmpty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(options.recordFolder.toStdString(), error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    problem = "sorvenna: --record: " + options.recordFolder.toStdString() + " is not a folder\n";
    return std::nullopt;
  }
  return sorvenna::RecordOptions{.folder = folder, .card = RecordedCard(options), .exchanges = exchanges};
}

// The module stands at the address the settings file holds, so that it
// answers where the program looks for the card from the start.
// (One card, one driver: the lock that keeps a second program off the same
// module belongs here, taken before the bus exists.)
std::unique_ptr<sorvenna::ModbusBus> MakeModuleBus(const sorvenna::ProgramOptions& options) {
  if (options.card != sorvenna::ProgramOptions::Card::Modbus) return nullptr;
  return std::make_unique<sorvenna::ModbusBus>(
      sorvenna::ModbusBus::Setup{.settings = options.module, .base = StoredAddress(), .report = {}});
}

std::unique_ptr<sorvenna::PortBus> MakeCardBus(const sorvenna::ProgramOptions& options) {
  if (options.card == sorvenna::ProgramOptions::Card::Ports) return std::make_unique<sorvenna::LinuxPorts>();
  if (options.card == sorvenna::ProgramOptions::Card::Simulated) {
    return std::make_unique<sorvenna::SimulatedCard>(options.simulatedAddress);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Reading the command line touches no file and starts no application object.
  const QStringList arguments = sorvenna::ArgumentsOf(argc, argv);
  sorvenna::ProgramOptionsResult parsed = sorvenna::ParseProgramOptions(arguments);
  const bool ports = parsed.options && parsed.options->card == sorvenna::ProgramOptions::Card::Ports;
  const sorvenna::StartupAccess access = sorvenna::TakePortsAndDropPrivileges(ports);
  if (!access.failure.empty()) {
    std::fprintf(stderr, "%s\n", access.failure.c_str());
    return kPrivilegeFailureStatus;
  }
  if (parsed.options && !ports) {
    if (const auto userFile = ReadUserCardFile()) parsed = sorvenna::ParseProgramOptions(arguments, userFile);
  }
  if (!parsed.options) {
    std::fputs(sorvenna::BytesOf(parsed.output).c_str(), parsed.exitStatus == 0 ? stdout : stderr);
    return parsed.exitStatus;
  }
  const std::unique_ptr<sorvenna::ModbusBus> module = MakeModuleBus(*parsed.options);
  std::string problem;
  std::optional<sorvenna::RecordOptions> record = RecordOptionsOf(*parsed.options, module.get(), problem);
  if (!problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return 2;
  }
  if (ports) {
    std::string message = access.ports.message;
    if (access.ports.granted) message = sorvenna::StoredAddressMessage(StoredAddress());
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  }
  sorvenna::ShutdownSignals::Install();
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  const std::unique_ptr<sorvenna::PortBus> card = MakeCardBus(*parsed.options);
  sorvenna::PortBus& bus = module ? *module : *card;
  sorvenna::TSequencerApp sequencer(bus, std::move(record), TitleOf(*parsed.options));
  if (module) {
    module->SetSettledHook([&sequencer] {
      QMetaObject::invokeMethod(
          qApp, [&sequencer] { sequencer.LatchExchangesSettled(); }, Qt::QueuedConnection);
    });
  }
  const int status = sequencer.Run();
  if (module) module->SetSettledHook({});
  return status;
}
