/*
 * Obtains the right to use the card's I/O ports and explains in one line why it could not.
 * AcquirePortAccess requests each window in turn and records it in the grant, keeping all of them
 * or none; when permission is refused, it probes whether the process already holds the ports from
 * its launcher. The system calls sit behind PortAccessSystem, and the process-wide grant filled
 * here is what GrantedPorts hands out later.
 */
#include "card/port_access.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "card/address_choices.h"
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
    // Without the file the line stays empty, which reads as no lockdown.
    std::string line;
    std::getline(file, line);
    return line;
  }

  // Only the identification port is read, as the address dialog reads it:
  // in a child of its own, which a port not held ends with SIGSEGV.
  bool StartedHolding(PortRange range) override {
#if SORVENNA_PORT_INSTRUCTIONS
    const pid_t child = fork();
    // Without a child nothing can be probed, so the range counts as not held.
    if (child < 0) return false;
    if (child == 0) {
      struct sigaction notHeld = {};
      notHeld.sa_handler = [](int) { _exit(1); };  // and no core dump
      sigaction(SIGSEGV, &notHeld, nullptr);
      static_cast<void>(inb(static_cast<std::uint16_t>(range.first + 1)));
      // _exit skips the exit handlers and the stream buffers copied from the parent, which would
      // otherwise run or be flushed twice.
      _exit(0);
    }
    int status = 0;
    // A signal can interrupt the wait; retrying keeps the child from being left unreaped and its
    // answer lost.
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    static_cast<void>(range);
    return false;
#endif
  }

  std::string ProgramPath() const override {
    const std::string path = RunningProgramPath();
    return path.empty() ? "<path to sorvenna>" : path;
  }
};

// Port permissions exist for the ports below this one only.
constexpr unsigned long kPermissionLimit = 0x400;

// One grant for the process, built at first use; the start-up step fills it and GrantedPorts reads
// it.
PortGrant& ProcessGrant() {
  static PortGrant grant;
  return grant;
}

std::string Hex(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03lX", value);
  return text;
}

// The four ports of each address the dialog offers, and nothing between
// them: the span 0x220..0x28B also holds other devices' ports (0x278 is the
// second printer port).
std::vector<PortRange> CardWindows() {
  std::vector<PortRange> windows;
  for (const std::uint16_t base : AddressChoices) windows.push_back({base, kCardPortCount});
  return windows;
}

bool StartedHoldingEveryWindow(PortAccessSystem& system) {
  const std::vector<PortRange> windows = CardWindows();
  // One window not held is enough for false, and the probing stops there.
  return std::all_of(windows.begin(), windows.end(), [&](PortRange window) { return system.StartedHolding(window); });
}

std::string RefusalMessage(int error, const PortAccessSystem& system) {
  // Asked before the error number, because lockdown also refuses with EPERM, and advice to grant
  // the capability would not help then.
  const std::string lockdown = ActiveLockdownMode(system.LockdownState());
  if (!lockdown.empty()) {
    return "sorvenna: the card's I/O ports are unavailable under kernel lockdown (mode " + lockdown + ")." +
           std::string(kNoCard);
  }
  if (error == EPERM) {
    return "sorvenna: no permission for the card's I/O ports: the capability CAP_SYS_RAWIO is missing;"
           " start the program as sorvenna-card where the package lets the group sorvenna drive the card,"
           " or grant it with: sudo setcap cap_sys_rawio+ep " +
           system.ProgramPath() + "." + std::string(kNoCard);
  }
  if (error == ENOSYS) {
    return "sorvenna: this system offers no access to I/O ports (ioperm: " + std::generic_category().message(error) +
           "), as in some containers and virtual machines, so the card cannot be reached here." + std::string(kNoCard);
  }
  return "sorvenna: cannot take the card's I/O ports (" + std::generic_category().message(error) + ")." +
         std::string(kNoCard);
}

void ReleaseAll(PortAccessSystem& system, PortGrant& grant) {
  // The ranges are needed for the release, so the grant is cleared only afterwards.
  for (const PortRange& range : grant.Ranges()) system.ReleasePorts(range);
  grant.Clear();
}

}  // namespace

PortAccessReport AcquirePortAccess() {
  static LinuxPortAccess system;
  return AcquirePortAccess(system, ProcessGrant());
}

PortAccessReport AcquirePortAccess(PortAccessSystem& system, PortGrant& grant) {
  grant.Clear();
  if (!system.PortInstructionsAvailable()) {
    return {false, "sorvenna: the card's I/O ports can only be reached on an x86 PC." + std::string(kNoCard)};
  }
  int refusal = 0;
  for (const PortRange& range : CardWindows()) {
    refusal = system.RequestPorts(range);
    // Stops at the first refusal. If the third window is refused, the first two are in the grant
    // and are given back below.
    if (refusal != 0) break;
    grant.Add(range);
  }
  if (refusal != 0) {
    ReleaseAll(system, grant);
    // Port permission survives exec, so a launcher's ports may be held although asking for them
    // anew needs the capability. ReleaseAll gave back only ranges recorded by this call; when the
    // very first request is refused there are none, and inherited ports are still there to find.
    if (refusal == EPERM && StartedHoldingEveryWindow(system)) {
      for (const PortRange& window : CardWindows()) grant.Add(window);
      return {true, {}};
    }
    return {false, RefusalMessage(refusal, system)};
  }
  return {true, {}};
}

// 0x248 is among the choices and gives an empty text; 0x300 is not and is named in the message.
std::string StoredAddressMessage(std::uint16_t storedAddress) {
  if (std::find(AddressChoices.begin(), AddressChoices.end(), storedAddress) != AddressChoices.end()) return {};
  return "sorvenna: the stored card address " + Hex(storedAddress) +
         " is not one of the eight addresses Interface setup offers; the program takes no port for it, so no"
         " card answers there until an address is chosen in Interface setup.";
}

const PortGrant& GrantedPorts() { return ProcessGrant(); }

std::string RunningProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path without saying so and adds no terminator, so a full buffer counts as
  // a failure and the length is passed on explicitly.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

// Giving up ports needs no capability, so this also works once privileges have been dropped.
void ReleaseEveryPortInChild() {
#if SORVENNA_PORT_INSTRUCTIONS
  // All the ports a permission exists for, whether this process took them
  // or was started holding them.
  ioperm(0, kPermissionLimit, 0);
#endif
}

std::string ActiveLockdownMode(std::string_view lockdownText) {
  const std::size_t open = lockdownText.find('[');
  // With no opening bracket this search starts at npos and finds nothing, so the check below
  // covers both cases.
  const std::size_t close = lockdownText.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  const std::string_view mode = lockdownText.substr(open + 1, close - open - 1);
  // "[none] integrity confidentiality" gives an empty text, since none means the lockdown is off.
  return mode == "none" ? std::string() : std::string(mode);
}

}  // namespace sorvenna
