// sorvenna-card: the way a lab lets the members of one group drive the real
// card without giving the window any capability. The package gives this
// small program alone CAP_SYS_RAWIO, and only the group sorvenna may run it.
// It takes the card's ports, gives up every privilege, sets no-new-privs and
// executes the sorvenna beside it on the real ports; the permission for the
// ports survives exec, the capability does not reach the window at all.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "card/port_access.h"
#include "card/process_privileges.h"

namespace {

constexpr int kPrivilegeFailureStatus = 1;
constexpr int kUsageStatus = 2;
constexpr int kCannotStartStatus = 127;

constexpr const char* kUsage =
    "Usage: sorvenna-card\n"
    "Starts sorvenna on the LPQ-716 card through the I/O ports (sorvenna --card=ports) for the members of the\n"
    "group sorvenna, after taking the card's ports and giving up every privilege. It takes no arguments.\n";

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
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "sorvenna-card: unexpected argument '%s'\n%s", argv[1], kUsage);
    return kUsageStatus;
  }
  // A refusal of the ports is the window's to report: it asks again, finds
  // out why, and says so in the same words as when started on its own.
  const std::string window = WindowProgram();
  execl(window.c_str(), "sorvenna", "--card=ports", static_cast<char*>(nullptr));
  std::fprintf(stderr, "sorvenna-card: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
  return kCannotStartStatus;
}
