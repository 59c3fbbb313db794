#include "card/process_privileges.h"

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "card/safe_environment.h"

namespace sorvenna {

namespace {

struct CapabilitySets {
  std::uint64_t effective = 0;
  std::uint64_t permitted = 0;
  std::uint64_t inheritable = 0;
};

// capget and capset have no glibc wrappers; version 3 carries 64 bits.
std::optional<CapabilitySets> ReadCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return std::nullopt;
  const auto join = [](std::uint32_t low, std::uint32_t high) { return (std::uint64_t{high} << 32) | low; };
  return CapabilitySets{join(data[0].effective, data[1].effective), join(data[0].permitted, data[1].permitted),
                        join(data[0].inheritable, data[1].inheritable)};
}

bool WriteCapabilities(const CapabilitySets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  // Capability n sits in half n / 32 at bit n % 32, so 38 becomes bit 6 of data[1].
  for (int half = 0; half < 2; ++half) {
    const int shift = 32 * half;
    data[half].effective = static_cast<std::uint32_t>(sets.effective >> shift);
    data[half].permitted = static_cast<std::uint32_t>(sets.permitted >> shift);
    data[half].inheritable = static_cast<std::uint32_t>(sets.inheritable >> shift);
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// The capabilities this kernel knows: PR_CAPBSET_READ refuses the first one past them.
int CapabilityCount() {
  int count = 0;
  while (prctl(PR_CAPBSET_READ, count, 0, 0, 0) >= 0) ++count;
  return count;
}

// Emptying the bounding set needs CAP_SETPCAP, which a program given only
// the capability for ports lacks; with no-new-privs set the bounding set can
// grant nothing anyway, so a refusal there is no failure.
void NarrowBoundingSet(std::uint64_t keep, int capabilityCount) {
  for (int capability = 0; capability < capabilityCount; ++capability) {
    if ((keep >> capability & 1u) == 0) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  }
}

bool AmbientSetEmpty(int capabilityCount) {
  for (int capability = 0; capability < capabilityCount; ++capability) {
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) > 0) return false;
  }
  return true;
}

std::string Failure(const char* step) {
  return std::string("cannot give up privileges (") + step + ": " + std::strerror(errno) +
         "); the program does not start with rights it does not need.";
}

// A set-user-ID or set-group-ID start goes back to who really started it.
bool ReturnToRealIds(StartGroup startGroup) {
  const gid_t group = getgid();
  const uid_t user = getuid();
  if (startGroup == StartGroup::ReturnToReal && setresgid(group, group, group) != 0) return false;
  return setresuid(user, user, user) == 0;
}

}  // namespace

// The launcher, set-group-ID, executes the window with its group still in
// force, which the kernel does not count as AT_SECURE.
bool StartedWithElevatedRights() { return getauxval(AT_SECURE) != 0 || geteuid() != getuid() || getegid() != getgid(); }

std::string DropPrivileges(StartGroup group) {
  if (StartedWithElevatedRights() && !ReturnToRealIds(group)) return Failure("returning to the real user");
  const std::optional<CapabilitySets> held = ReadCapabilities();
  if (!held) return Failure("reading the capabilities");
  const std::uint64_t keep = getuid() == 0 ? held->permitted & kRootFileRights : 0;
  const int capabilityCount = CapabilityCount();
  NarrowBoundingSet(keep, capabilityCount);
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return Failure("clearing the ambient capabilities");
  }
  if (!WriteCapabilities({keep, keep, 0})) return Failure("setting the capabilities");
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failure("setting no-new-privs");
  const std::optional<CapabilitySets> left = ReadCapabilities();
  if (!left || left->permitted != keep || left->effective != keep || left->inheritable != 0 ||
      !AmbientSetEmpty(capabilityCount)) {
    errno = EPERM;
    return Failure("checking the capabilities left");
  }
  return {};
}

StartupAccess TakePortsAndDropPrivileges(bool takePorts, StartGroup group) {
  const bool elevated = StartedWithElevatedRights();
  StartupAccess access;
  if (takePorts) access.ports = AcquirePortAccess();
  access.failure = DropPrivileges(group);
  if (elevated) KeepOnlySafeEnvironment();
  // Last, since a change of the ids above resets the flag to the system's
  // default for set-user-ID programs, which may allow a dump.
  if (access.failure.empty() && takePorts && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    access.failure = Failure("making the process undumpable");
  }
  return access;
}

}  // namespace sorvenna
