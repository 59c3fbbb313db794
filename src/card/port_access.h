#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/port_grant.h"

namespace sorvenna {

// The outcome of taking port permission at start-up. The message, when
// there is one, is a single line for standard error.
struct PortAccessReport {
  bool granted = false;
  std::string message;
};

// The operating-system calls the start-up step makes, so that its
// bookkeeping can be exercised without privilege.
class PortAccessSystem {
 public:
  virtual ~PortAccessSystem() = default;
  virtual bool PortInstructionsAvailable() const = 0;
  // 0, or the errno of the refusal.
  virtual int RequestPorts(PortRange range) = 0;
  virtual void ReleasePorts(PortRange range) = 0;
  // Whether the process was started already holding the range, as from the
  // card launcher, which takes the ports and executes the program without
  // the capability.
  virtual bool StartedHolding(PortRange range) = 0;
  // The line of the kernel's lockdown file; empty when there is none.
  virtual std::string LockdownState() const = 0;
  virtual std::string ProgramPath() const = 0;
};

// The card takes this many consecutive ports from its base address.
inline constexpr std::uint16_t kCardPortCount = 4;

// To be called once at start-up, before the application object or any
// thread exists and before privileges are dropped: takes permission for the
// four ports of each address the address dialog offers, all eight since the
// dialog moves between them while the program runs, and for no other port.
// Without permission the program goes on with no card answering.
PortAccessReport AcquirePortAccess();
// The same on the given system calls, recording the permission in grant.
PortAccessReport AcquirePortAccess(PortAccessSystem& system, PortGrant& grant);

// A stored address that is none of the eight gets no port at all; this is
// the line for standard error that says so, empty for one of the eight.
std::string StoredAddressMessage(std::uint16_t storedAddress);

// The ports the start-up step took for this process.
const PortGrant& GrantedPorts();

// The running program's own file, or empty when the system does not say.
std::string RunningProgramPath();

// For a child between fork and exec: gives up every port permission, so
// that no program the window starts (the help viewer, and whatever that
// starts) holds one; permissions survive both fork and exec otherwise. Makes
// only calls that are safe there.
void ReleaseEveryPortInChild();

// The active mode in the text of /sys/kernel/security/lockdown ("none
// [integrity] confidentiality" is "integrity"); empty when not locked down.
std::string ActiveLockdownMode(std::string_view lockdownText);

}  // namespace sorvenna
