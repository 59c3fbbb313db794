#pragma once

#include <string>

namespace sorvenna {

class TSequencerWindow;

// The program's exit status when the display went away and the settings
// were saved.
inline constexpr int kDisplayLostStatus = 3;

// Qt's X11 platform ends the process with exit(1) from inside the event
// loop when its connection to the X server breaks (the server died, the
// session went), and no Qt interface lets the program take part. An exit
// handler can: while the guard lives, an exit that is not the window's own
// shutdown ends the window as any end the operator did not choose does (a
// run gets its Stop mask, the settings are saved by the usual rules), says
// why on standard error, and ends the process at once with
// kDisplayLostStatus, or with the code of a save that failed. The
// library's static destructors, which would reach for the dead display,
// never run.
class DisplayLossGuard final {
 public:
  // To be made once the window is shown, on the GUI thread.
  explicit DisplayLossGuard(TSequencerWindow& window);
  ~DisplayLossGuard();
  DisplayLossGuard(const DisplayLossGuard&) = delete;
  DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;
};

// What the window system says of the display's end: the X connection's
// error, or that none is known.
std::string DisplayLossReason();

}  // namespace sorvenna
