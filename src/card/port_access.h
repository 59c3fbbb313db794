#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/port_grant.h"

namespace sorvenna {

// The outcome of taking port permission at start-up. The message, when
// there is one, is a single line for standard error; it can come with a
// grant too (a stored address the program cannot reach).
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
  // The line of the kernel's lockdown file; empty when there is none.
  virtual std::string LockdownState() const = 0;
  // Drops every capability for good; false when that failed.
  virtual bool DropPrivileges() = 0;
  virtual std::string ProgramPath() const = 0;
};

// The card addresses the address dialog offers span these ports.
inline constexpr PortRange kDialogPorts{0x220, 0x28C - 0x220};
// Port permissions exist for the ports below this one only.
inline constexpr long kPermissionLimit = 0x400;
// Ports below this belong to the PC's own board (interrupt and DMA
// controllers, timer, keyboard, clock); a settings file must not be able to
// aim the valve latch at them.
inline constexpr long kExpansionPortsStart = 0x100;

// To be called once at start-up, before the application object or any
// thread exists: takes permission for the dialog's ports and the stored
// address's four ports, then drops every capability and forbids gaining new
// ones. Without permission the program goes on with no card answering.
PortAccessReport AcquirePortAccess(std::uint16_t storedAddress);
// The same on the given system calls, recording the permission in grant.
PortAccessReport AcquirePortAccess(std::uint16_t storedAddress, PortAccessSystem& system, PortGrant& grant);

// The ports the start-up step took for this process.
const PortGrant& GrantedPorts();

// The active mode in the text of /sys/kernel/security/lockdown ("none
// [integrity] confidentiality" is "integrity"); empty when not locked down.
std::string ActiveLockdownMode(std::string_view lockdownText);

}  // namespace sorvenna
