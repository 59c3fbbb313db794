// sorvenna-card: the way a lab lets the members of one group drive the real
// card without giving the window any capability. The package gives this
// small program alone CAP_SYS_RAWIO, and only the group sorvenna may run it.
// It takes the card's ports, gives up every privilege, sets no-new-privs and
// executes the sorvenna beside it on the real ports, with the arguments it
// was given; the permission for the ports survives exec, the capability does
// not reach the window at all.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "card/port_access.h"
#include "card/process_privileges.h"

namespace {

constexpr int kPrivilegeFailureStatus = 1;
constexpr int kCannotStartStatus = 127;

constexpr const char* kHelp =
    "Usage: sorvenna-card [SORVENNA-OPTION]...\n"
    "  or:  sorvenna-card --run [SORVENNA-RUN-OPTION]...\n"
    "Start sorvenna on the LPQ-716 card through the I/O ports (sorvenna --card=ports\n"
    "SORVENNA-OPTION...), after taking the card's ports and giving up every privilege.\n"
    "With --run first, start sorvenna-run the same way (sorvenna-run --card=ports\n"
    "SORVENNA-RUN-OPTION...), a run without a window.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n";

// The programs it starts stand beside this one, in the build tree as when
// installed: the window, or sorvenna-run after --run.
std::string ProgramBeside(const std::string& name) {
  const std::string self = sorvenna::RunningProgramPath();
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
  const sorvenna::StartupAccess access = sorvenna::TakePortsAndDropPrivileges(true);
  if (!access.failure.empty()) {
    std::fprintf(stderr, "%s\n", access.failure.c_str());
    return kPrivilegeFailureStatus;
  }
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (option == "--version") {
    std::puts("sorvenna-card " SORVENNA_VERSION);
    return 0;
  }
  // A refusal of the ports is the window's to report: it asks again, finds
  // out why, and says so in the same words as when started on its own. The
  // window also judges the other options; they cannot give it privilege.
  const bool run = argc >= 2 && std::string_view(argv[1]) == "--run";
  const std::string name = run ? "sorvenna-run" : "sorvenna";
  const std::string program = ProgramBeside(name);
  std::vector<char*> arguments{const_cast<char*>(name.c_str()), const_cast<char*>("--card=ports")};
  arguments.insert(arguments.end(), argv + (run ? 2 : 1), argv + argc);
  arguments.push_back(nullptr);
  execv(program.c_str(), arguments.data());
  std::fprintf(stderr, "sorvenna-card: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return kCannotStartStatus;
}
