#pragma once

// The exit statuses of the programs of this package, one meaning each,
// listed in their manual pages. The cause, with a system error's code
// where there is one, is said on standard error.

namespace sorvenna {

inline constexpr int kExitDone = 0;
// A file or document that cannot be used (sorvenna-ini; each program has
// its own table, and this number means what its first use says).
inline constexpr int kExitFailure = 1;
// Wrong arguments: the usage on standard error.
inline constexpr int kExitUsage = 2;
// A privilege the program was started with could not be given up
// (sorvenna, sorvenna-card).
inline constexpr int kExitPrivilegeKept = 1;
// The display went away; the settings were saved first (sorvenna).
inline constexpr int kExitDisplayLost = 3;
// Standard output could not be written (a full disk, a closed pipe).
inline constexpr int kExitOutputFailed = 4;
// The settings file could not be read at start (sorvenna, sorvenna-run), or
// the help file shown (sorvenna-help).
inline constexpr int kExitReadFailed = 5;
// The settings file could not be written at exit.
inline constexpr int kExitSaveFailed = 6;
// Another window holds the settings file, and none was opened (sorvenna).
inline constexpr int kExitSettingsInUse = 7;
// Another program drives the card (sorvenna at the stored address of the
// real card, sorvenna-run on the card it was given).
inline constexpr int kExitCardHeld = 8;
// sorvenna-run: the card does not answer, at Run or when the run is to stop.
inline constexpr int kExitCardSilent = 9;
// sorvenna-run: the run record could not be written.
inline constexpr int kExitRecordFailed = 10;
// sorvenna-card: the sorvenna beside it is not root's alone.
inline constexpr int kExitProgramNotTrusted = 126;
// sorvenna-card: sorvenna could not be executed.
inline constexpr int kExitCannotExecute = 127;

}  // namespace sorvenna
