#pragma once

#include <string>
#include <vector>

namespace sorvenna {

// The search path every process that may hold the card's ports gets, as
// sudo's secure_path: only folders root alone writes to.
inline constexpr const char* kSafePath = "/usr/local/bin:/usr/bin:/bin";

// Of the "NAME=value" entries given, those a window on the desktop needs
// and that cannot make it load or run code of the caller's choosing, as
// sudo's env_reset keeps them: the display (X11 or Wayland, the X
// authority), the session bus over a local socket, the locale and time zone,
// the home folder, the user's names, the XDG runtime and session type, the
// XDG configuration and data folders where they are plain absolute paths,
// and QT_QPA_PLATFORM where it names Qt's desktop platforms only (xcb,
// wayland, or both in turn). PATH becomes kSafePath. Everything else goes: LD_*, the plugin
// and driver variables of Qt, EGL and Mesa, and what no one has thought of.
std::vector<std::string> SafeEnvironment(const std::vector<std::string>& given);

// Replaces this process's environment by SafeEnvironment of it. For a
// process that may hold the card's ports, before the window library or any
// other thread exists.
void KeepOnlySafeEnvironment();

}  // namespace sorvenna
