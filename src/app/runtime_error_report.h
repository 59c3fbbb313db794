#pragma once

class QWidget;

namespace sorvenna {

// The fatal error report of a settings file that cannot be read or written:
// one line on standard error and, where a real display exists, a modal box;
// both carry the numeric code. Returns the code, the program's exit status.
int ReportRuntimeError(int code, QWidget* owner);

// False on the platforms that show nothing to anyone (offscreen, minimal).
bool HasRealDisplay();

}  // namespace sorvenna
