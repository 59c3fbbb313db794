#pragma once

// The store's file calls with faults and deaths on cue: the real POSIX call
// runs unless the plan says that this call, counted from the start of the
// plan, fails with an error number or comes up short, or that the process
// dies right after it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "store/file_calls.h"

namespace sorvenna::reliability {

enum class FileCall {
  Open,
  Read,
  Write,
  Sync,
  Close,
  Rename,
  Unlink,
  Stat,
  StatAt,
  ReadLink,
  Chown,
  Chmod,
  Truncate,
  Lock,
  CopyPermissions,
  CopyUserAttributes
};
std::string_view NameOf(FileCall call);

// In place of an error number: the call moves half the bytes asked for.
inline constexpr int kHalfTransfer = -1;

// The status a process leaves with when the plan ends it.
inline constexpr int kDiedOnCue = 42;

struct InjectedFailure {
  std::size_t call;  // index of the call that fails
  int error;         // its errno, or kHalfTransfer
};

struct FilePlan {
  std::vector<InjectedFailure> failures;
  std::optional<std::size_t> exitAfterCall;  // _exit(kDiedOnCue) once this call returned
};

// Starts a plan and forgets the calls recorded so far.
void StartPlan(const FilePlan& plan);
// The calls made since the plan started, in order.
const std::vector<FileCall>& CallsMade();
const FileCalls& ScriptedCalls();

}  // namespace sorvenna::reliability
