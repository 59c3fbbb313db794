#pragma once

#include <cstdint>
#include <string>

#include "card/port_access.h"

namespace sorvenna {

// The capabilities a root who started the program keeps: the kernel's
// file-system set (the rights that make root's file access root's), so that
// root can still save where root could. Bits of the capability sets.
inline constexpr std::uint64_t kRootFileRights = (1u << 0)     // CAP_CHOWN
                                                 | (1u << 1)   // CAP_DAC_OVERRIDE
                                                 | (1u << 2)   // CAP_DAC_READ_SEARCH
                                                 | (1u << 3)   // CAP_FOWNER
                                                 | (1u << 4);  // CAP_FSETID

// Whether the kernel started this process with more than its user's own
// rights (a file capability, a set-user-ID or set-group-ID bit: AT_SECURE),
// or with an effective user or group that is not its real one.
bool StartedWithElevatedRights();

// What a set-group-ID start does with its group. The window goes back to
// its real group at once. The card launcher executes the window with the
// group still in force: the kernel then starts the window undumpable, so
// that its user cannot attach to it in the instant between the exec and its
// first lines, which give the group up.
enum class StartGroup { ReturnToReal, KeepForExec };

// Gives up for good every privilege the process does not need once the
// card's ports are taken: a set-user-ID start goes back to the real user, a
// set-group-ID one to the real group as `group` says; the capability sets (permitted, effective,
// inheritable, ambient, and the bounding set where the process may empty it)
// keep nothing, except that a process whose real user is root keeps
// kRootFileRights; and no program run afterwards can gain privilege
// (no-new-privs). Empty on success, else a line for standard error, after
// the program's name.
std::string DropPrivileges(StartGroup group = StartGroup::ReturnToReal);

// The program's first step, before any file is read or the window library
// starts: takes the card's ports when asked (AcquirePortAccess), then drops
// privileges and, after an elevated start, keeps only a safe environment
// (KeepOnlySafeEnvironment). A process on the card's ports is then made
// undumpable: no one but root may trace it or read its memory, and it
// leaves no core. A non-empty failure means the process still holds rights
// it must not keep and has to end.
struct StartupAccess {
  PortAccessReport ports;
  std::string failure;
};
StartupAccess TakePortsAndDropPrivileges(bool takePorts, StartGroup group = StartGroup::ReturnToReal);

}  // namespace sorvenna
