#pragma once

#include "store/settings_file.h"

class QWidget;

namespace sorvenna {

// Whether someone is there to read a box: not when a signal (logout, a
// service manager's stop) or the desktop session's end asked for the work.
enum class Audience { Operator, NoOne };

// The fatal error report of a settings file that cannot be read or written:
// one line on standard error and, where a real display exists and an
// operator is there, a modal box; both carry the numeric code, the reason
// and the file's whole path. The program's exit status is the caller's:
// one for a file that cannot be read at start, one for a save that fails.
void ReportRuntimeError(const FileOutcome& error, QWidget* owner, Audience audience);

// False on the platforms that show nothing to anyone (offscreen, minimal).
bool HasRealDisplay();

}  // namespace sorvenna
