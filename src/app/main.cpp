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
#include "card/card_bus.h"
#include "card/card_lock.h"
#include "card/card_selection.h"
#include "card/process_privileges.h"
#include "platform/command_line.h"
#include "store/exit_status.h"
#include "store/program_output.h"
#include "store/settings_file.h"

namespace {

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
std::string BackendOf(const sorvenna::CardSelection& card) {
  if (sorvenna::IsModbusModule(card)) return sorvenna::ModuleTitle(card.module);
  return card.backend == sorvenna::CardSelection::Backend::Simulated ? "simulated card" : "";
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
std::optional<sorvenna::RecordOptions> RecordOptionsOf(const sorvenna::ProgramOptions& options, std::string& problem) {
  if (options.recordFolder.isEmpty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(options.recordFolder.toStdString(), error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    problem = "sorvenna: --record: " + options.recordFolder.toStdString() + " is not a folder\n";
    return std::nullopt;
  }
  return sorvenna::RecordOptions{.folder = folder,
                                 .card = sorvenna::RecordCardName(options.card),
                                 .cardSettings = sorvenna::RecordCardSettings(options.card),
                                 .note = sorvenna::BytesOf(options.note)};
}

}  // namespace

int main(int argc, char** argv) {
  // Reading the command line touches no file and starts no application object.
  const QStringList arguments = sorvenna::ArgumentsOf(argc, argv);
  sorvenna::ProgramOptionsResult parsed = sorvenna::ParseProgramOptions(arguments);
  const bool ports = parsed.options && sorvenna::NeedsPorts(parsed.options->card);
  const sorvenna::StartupAccess access = sorvenna::TakePortsAndDropPrivileges(ports);
  if (!access.failure.empty()) {
    std::fprintf(stderr, "sorvenna: %s\n", access.failure.c_str());
    return sorvenna::kExitPrivilegeKept;
  }
  if (parsed.options && !ports) {
    if (const auto userFile = ReadUserCardFile()) parsed = sorvenna::ParseProgramOptions(arguments, userFile);
  }
  if (!parsed.options) return sorvenna::PrintAndEnd("sorvenna", sorvenna::BytesOf(parsed.output), parsed.exitStatus);
  std::string problem;
  std::optional<sorvenna::RecordOptions> record = RecordOptionsOf(*parsed.options, problem);
  if (!problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return sorvenna::kExitUsage;
  }
  // One card, one driver: the real card and a module are locked for as long
  // as the window lives; the real card's lock moves with the address chosen
  // in the address dialog, a module stays where it is. A simulated card is
  // the window's own and needs no lock.
  const sorvenna::CardSelection& selection = parsed.options->card;
  const bool module = sorvenna::IsModbusModule(selection);
  sorvenna::HeldCard heldCard(selection);
  sorvenna::Sequencer::CardClaim claimCard;
  if (ports || module) {
    if (const std::string refused = heldCard.Take(StoredAddress()); !refused.empty()) {
      std::fprintf(stderr, "sorvenna: %s\n", refused.c_str());
      return sorvenna::kExitCardHeld;
    }
  }
  if (ports) claimCard = [&heldCard](std::uint16_t address) { return heldCard.MoveTo(address); };
  if (ports) {
    std::string message = access.ports.message;
    if (access.ports.granted) message = sorvenna::StoredAddressMessage(StoredAddress());
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  }
  sorvenna::ShutdownSignals::Install();
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  // A module stands at the address the settings file holds, so that it
  // answers where the program looks for the card from the start. Only then
  // is the file read here: otherwise the window's own load is its first.
  const sorvenna::CardBus card =
      sorvenna::MakeCardBus(selection, module ? StoredAddress() : sorvenna::kDefaultInterfaceAddress);
  if (record) record->exchanges = card.module;
  sorvenna::TSequencerApp sequencer(*card.bus, std::move(record), std::move(claimCard), BackendOf(selection));
  if (card.module != nullptr) {
    card.module->SetSettledHook([&sequencer] {
      QMetaObject::invokeMethod(
          qApp, [&sequencer] { sequencer.LatchExchangesSettled(); }, Qt::QueuedConnection);
    });
  }
  const int status = sequencer.Run();
  if (card.module != nullptr) card.module->SetSettledHook({});
  return status;
}
