#include "card/port_access.h"

#include <cap-ng.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "card/port_instructions.h"

namespace sorvenna {

namespace {

constexpr std::string_view kNoCard = " Running with no card answering.";

class LinuxPortAccess final : public PortAccessSystem {
 public:
  bool PortInstructionsAvailable() const override { return SORVENNA_PORT_INSTRUCTIONS != 0; }

  int RequestPorts(PortRange range) override {
#if SORVENNA_PORT_INSTRUCTIONS
    return ioperm(range.first, range.count, 1) == 0 ? 0 : errno;
#else
    static_cast<void>(range);
    return ENOSYS;
#endif
  }

  void ReleasePorts(PortRange range) override {
#if SORVENNA_PORT_INSTRUCTIONS
    ioperm(range.first, range.count, 0);
#else
    static_cast<void>(range);
#endif
  }

  std::string LockdownState() const override {
    std::ifstream file("/sys/kernel/security/lockdown");
    std::string line;
    std::getline(file, line);
    return line;
  }

  bool DropPrivileges() override {
    capng_clear(CAPNG_SELECT_BOTH);
    if (capng_apply(CAPNG_SELECT_BOTH) != 0) {
      // Emptying the bounding set needs CAP_SETPCAP, which a program given
      // only CAP_SYS_RAWIO lacks; with no new privileges the bounding set
      // can grant nothing anyway, so the capability sets are what count.
      capng_clear(CAPNG_SELECT_BOTH);
      if (capng_apply(CAPNG_SELECT_CAPS) != 0) return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    capng_get_caps_process();
    return capng_have_capabilities(CAPNG_SELECT_CAPS) == CAPNG_NONE;
  }

  std::string ProgramPath() const override {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "<path to sorvenna>";
    return std::string(path, static_cast<std::size_t>(length));
  }
};

PortGrant& ProcessGrant() {
  static PortGrant grant;
  return grant;
}

std::string Hex(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03lX", value);
  return text;
}

// The dialog's ports, and the stored address's own four when they lie
// elsewhere among the expansion cards' ports. An address whose ports reach
// 0x400 or beyond gets none, so that no card can half answer there, and
// neither does one among the board's own ports.
std::vector<PortRange> RangesToRequest(std::uint16_t storedAddress) {
  std::vector<PortRange> ranges{kDialogPorts};
  const long first = storedAddress;
  const long last = first + 3;
  const bool insideDialogPorts = first >= kDialogPorts.first && last < kDialogPorts.first + kDialogPorts.count;
  if (!insideDialogPorts && first >= kExpansionPortsStart && last < kPermissionLimit) {
    ranges.push_back({storedAddress, 4});
  }
  return ranges;
}

std::string UnreachableAddressMessage(std::uint16_t storedAddress) {
  if (storedAddress < kExpansionPortsStart) {
    return "sorvenna: the stored card address " + Hex(storedAddress) +
           " lies among the PC board's own ports (below 0x100), which the program never takes; no card"
           " will answer there until an address is chosen in Interface setup.";
  }
  if (long{storedAddress} + 3 < kPermissionLimit) return {};
  return "sorvenna: the stored card address " + Hex(storedAddress) +
         " has ports above 0x3FF, for which no port permission exists; no card will answer there"
         " until an address is chosen in Interface setup.";
}

std::string RefusalMessage(int error, const PortAccessSystem& system) {
  const std::string lockdown = ActiveLockdownMode(system.LockdownState());
  if (!lockdown.empty()) {
    return "sorvenna: the card's I/O ports are unavailable under kernel lockdown (mode " + lockdown + ")." +
           std::string(kNoCard);
  }
  if (error == EPERM) {
    return "sorvenna: no permission for the card's I/O ports: the capability CAP_SYS_RAWIO is missing;"
           " grant it with: sudo setcap cap_sys_rawio+ep " +
           system.ProgramPath() + "." + std::string(kNoCard);
  }
  if (error == ENOSYS) {
    return "sorvenna: this system offers no access to I/O ports (ioperm: " + std::generic_category().message(error) +
           "), as in some containers and virtual machines, so the card cannot be reached here." +
           std::string(kNoCard);
  }
  return "sorvenna: cannot take the card's I/O ports (" + std::generic_category().message(error) + ")." +
         std::string(kNoCard);
}

void ReleaseAll(PortAccessSystem& system, PortGrant& grant) {
  for (const PortRange& range : grant.Ranges()) system.ReleasePorts(range);
  grant.Clear();
}

}  // namespace

PortAccessReport AcquirePortAccess(std::uint16_t storedAddress) {
  static LinuxPortAccess system;
  return AcquirePortAccess(storedAddress, system, ProcessGrant());
}

PortAccessReport AcquirePortAccess(std::uint16_t storedAddress, PortAccessSystem& system, PortGrant& grant) {
  grant.Clear();
  if (!system.PortInstructionsAvailable()) {
    system.DropPrivileges();
    return {false, "sorvenna: the card's I/O ports can only be reached on an x86 PC." + std::string(kNoCard)};
  }
  int refusal = 0;
  for (const PortRange& range : RangesToRequest(storedAddress)) {
    refusal = system.RequestPorts(range);
    if (refusal != 0) break;
    grant.Add(range);
  }
  if (refusal != 0) ReleaseAll(system, grant);
  // Least privilege whatever came of the request: the capability that lets
  // a process take ports is of no further use once they are taken.
  const bool dropped = system.DropPrivileges();
  if (refusal != 0) return {false, RefusalMessage(refusal, system)};
  if (!dropped) {
    ReleaseAll(system, grant);
    return {false, "sorvenna: cannot drop privileges after taking the card's I/O ports, so they are"
                   " released again." + std::string(kNoCard)};
  }
  return {true, UnreachableAddressMessage(storedAddress)};
}

const PortGrant& GrantedPorts() { return ProcessGrant(); }

std::string ActiveLockdownMode(std::string_view lockdownText) {
  const std::size_t open = lockdownText.find('[');
  const std::size_t close = lockdownText.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  const std::string_view mode = lockdownText.substr(open + 1, close - open - 1);
  return mode == "none" ? std::string() : std::string(mode);
}

}  // namespace sorvenna
