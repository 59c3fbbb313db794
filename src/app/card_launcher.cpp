// sorvenna-card: the way a lab lets the members of one group drive the real
// card without giving the window any capability. The package gives this
// small program alone CAP_SYS_RAWIO, and only the group sorvenna may run it;
// it is set-group-ID sorvenna, so that the window it executes starts
// undumpable. It takes the card's ports, gives up every privilege but that
// group (which the window gives up first thing), sets no-new-privs,
// keeps only a safe environment and executes the sorvenna beside it on the
// real ports, with the arguments it was given, when root alone can have put
// that sorvenna there; the permission for the ports survives exec, the
// capability does not reach the window at all.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "card/port_access.h"
#include "card/process_privileges.h"
#include "card/root_owned_program.h"
#include "card/safe_environment.h"
#include "store/exit_status.h"
#include "store/program_output.h"

namespace {

constexpr std::string_view kName = "sorvenna-card";

constexpr std::string_view kHelp =
    "Usage: sorvenna-card [SORVENNA-OPTION]...\n"
    "  or:  sorvenna-card --run [SORVENNA-RUN-OPTION]...\n"
    "\n"
    "Starts sorvenna on the LPQ-716 card through the I/O ports: takes the card's\n"
    "ports, gives up every privilege and executes the sorvenna beside it as\n"
    "sorvenna SORVENNA-OPTION... --card=ports, with only the environment a desktop\n"
    "window needs. That sorvenna must be root's alone: it and every folder above\n"
    "it owned by root and writable by no one else.\n"
    "\n"
    "Options:\n"
    "  -h, --help                show this text and end\n"
    "      --version             print the version and end\n"
    "\n"
    "Every other option is passed to sorvenna (see sorvenna --help). With --run\n"
    "first, sorvenna-run is started the same way instead, a run without a window\n"
    "(see sorvenna-run --help); it too must be root's alone.\n";

// What the launcher's own options ask of it.
enum class Request { StartWindow, Help, Version, Refused };

// --help and --version answer wherever they stand before "--", as the
// window's do; a cluster of short options holding -h is help there too.
// After --run every option is sorvenna-run's, which answers them itself.
Request LauncherRequest(int argc, char** argv, std::string& refused) {
  Request request = Request::StartWindow;
  if (argc >= 2 && std::string_view(argv[1]) == "--run") return request;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--") break;
    if (argument.starts_with("--help=") || argument.starts_with("--version=")) {
      refused = argument.substr(0, argument.find('='));
      return Request::Refused;
    }
    const bool shortHelp =
        argument.starts_with('-') && !argument.starts_with("--") && argument.find('h') != std::string_view::npos;
    if (argument == "--help" || shortHelp) request = Request::Help;
    if (argument == "--version" && request != Request::Help) request = Request::Version;
  }
  return request;
}

int RefuseOption(const std::string& option) {
  std::fprintf(stderr,
               "sorvenna-card: option '%s' takes no value\n"
               "Usage: sorvenna-card [SORVENNA-OPTION]...\n"
               "Try 'sorvenna-card --help' for more.\n",
               option.c_str());
  return sorvenna::kExitUsage;
}

// The programs it starts stand beside this one, in the package as in a
// root-owned install of a build: the window, or sorvenna-run after --run.
std::string ProgramBeside(const std::string& name) {
  const std::string self = sorvenna::RunningProgramPath();
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + name;
}

// The arguments given from `first` on, then --card=ports: the last card
// named counts, so no argument can start a program holding the ports on
// another card.
std::vector<char*> ProgramArguments(const std::string& name, int first, int argc, char** argv) {
  std::vector<char*> arguments{const_cast<char*>(name.c_str())};
  arguments.insert(arguments.end(), argv + first, argv + argc);
  arguments.push_back(const_cast<char*>("--card=ports"));
  arguments.push_back(nullptr);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  const sorvenna::StartupAccess access = sorvenna::TakePortsAndDropPrivileges(true, sorvenna::StartGroup::KeepForExec);
  if (!access.failure.empty()) {
    std::fprintf(stderr, "sorvenna-card: %s\n", access.failure.c_str());
    return sorvenna::kExitPrivilegeKept;
  }
  // Whatever rights it was started with: the window inherits this
  // environment with the ports.
  sorvenna::KeepOnlySafeEnvironment();
  std::string refused;
  switch (LauncherRequest(argc, argv, refused)) {
    case Request::Help: return sorvenna::WriteStandardOutput(kName, kHelp);
    case Request::Version: return sorvenna::WriteStandardOutput(kName, sorvenna::VersionText(kName, SORVENNA_VERSION));
    case Request::Refused: return RefuseOption(refused);
    case Request::StartWindow: break;
  }
  // A refusal of the ports is the window's to report: it asks again, finds
  // out why, and says so in the same words as when started on its own. The
  // window also judges the other options; they cannot give it privilege.
  const bool run = argc >= 2 && std::string_view(argv[1]) == "--run";
  const std::string name = run ? "sorvenna-run" : "sorvenna";
  const std::string path = ProgramBeside(name);
  const sorvenna::RootOwnedProgram program = sorvenna::OpenRootOwnedProgram(path);
  if (program.error != 0) {
    std::fprintf(stderr, "sorvenna-card: cannot start %s: %s\n", path.c_str(), program.problem.c_str());
    return sorvenna::kExitCannotExecute;
  }
  if (program.descriptor < 0) {
    std::fprintf(stderr,
                 "sorvenna-card: will not start %s: %s; it starts only a %s that root alone can have put"
                 " there.\n",
                 path.c_str(), program.problem.c_str(), name.c_str());
    return sorvenna::kExitProgramNotTrusted;
  }
  std::vector<char*> arguments = ProgramArguments(name, run ? 2 : 1, argc, argv);
  sorvenna::ExecuteRootOwnedProgram(program, arguments.data());
  std::fprintf(stderr, "sorvenna-card: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  return sorvenna::kExitCannotExecute;
}
