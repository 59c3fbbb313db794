#pragma once

#include "store/exit_status.h"

namespace sorvenna::runner {

// sorvenna-run's exit statuses, one meaning each (the manual page lists
// them), from the package's one table so that a status means the same in
// the window and the runner. Below 128, so that none is mistaken for 128 + a
// signal.
inline constexpr int kRunEnded = kExitDone;
inline constexpr int kPrivilegeFailure = kExitPrivilegeKept;  // or the signals could not be caught
inline constexpr int kUsage = kExitUsage;
inline constexpr int kSettingsUnreadable = kExitReadFailed;
inline constexpr int kCardSilent = kExitCardSilent;
inline constexpr int kRecordFailed = kExitRecordFailed;
inline constexpr int kCardHeld = kExitCardHeld;
// 128 + the signal's number for the ending signals, SIGUSR1 and SIGUSR2.
inline constexpr int kSignalBase = 128;

}  // namespace sorvenna::runner
