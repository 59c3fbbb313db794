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
    "Start sorvenna on the LPQ-716 card through the I/O ports (sorvenna --card=ports\n"
    "SORVENNA-OPTION...), after taking the card's ports and giving up every privilege.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n";

// The window's program stands beside this one, in the build tree as when installed.
std::string WindowProgram() {
  const std::string self = sorvenna::RunningProgramPath();
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + "sorvenna";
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
  const std::string window = WindowProgram();
  std::vector<char*> arguments{const_cast<char*>("sorvenna"), const_cast<char*>("--card=ports")};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  arguments.push_back(nullptr);
  execv(window.c_str(), arguments.data());
  std::fprintf(stderr, "sorvenna-card: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
  return kCannotStartStatus;
}
