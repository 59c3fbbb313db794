#pragma once

namespace sorvenna::runner {

// sorvenna-run's exit statuses, one meaning each (the manual page lists
// them). Below 128, so that none is mistaken for 128 + a signal.
inline constexpr int kRunEnded = 0;
inline constexpr int kPrivilegeFailure = 1;  // as the window: a right that could not be given up
inline constexpr int kUsage = 2;
inline constexpr int kSettingsUnreadable = 3;
inline constexpr int kCardSilent = 4;
inline constexpr int kRecordFailed = 5;
inline constexpr int kCardHeld = 6;
// 128 + the signal's number for the ending signals, SIGUSR1 and SIGUSR2.
inline constexpr int kSignalBase = 128;

}  // namespace sorvenna::runner
