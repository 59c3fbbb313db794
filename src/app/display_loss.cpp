/*
 * While a guard is alive, an exit() on the GUI thread runs EndWithoutDisplay, which shuts the
 * guarded window down, reports the reason and ends the process itself. The handler stays
 * registered for the life of the process; the atomic pointer alone decides whether it acts.
 */
#include "app/display_loss.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/sequencer_window.h"

namespace sorvenna {

namespace {

std::atomic<TSequencerWindow*> guarded{nullptr};
std::thread::id guiThread;

void EndWithoutDisplay() {
  // Taking the pointer out lets the handler act at most once for a guard.
  TSequencerWindow* window = guarded.exchange(nullptr);
  // Another thread's exit cannot touch the GUI thread's state; an exit after
  // the window's own shutdown is the program's normal end.
  if (window == nullptr || std::this_thread::get_id() != guiThread || window->HasShutDown()) return;
  std::fprintf(stderr, "sorvenna: %s; the program ends\n", DisplayLossReason().c_str());
  const int code = window->ShutdownWithoutDisplay();
  if (code == 0) std::fputs("sorvenna: the settings were saved\n", stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no further handlers or destructors and need not flush stdio, hence the two flushes
  // before it.
  std::_Exit(code != 0 ? code : kDisplayLostStatus);
}

}  // namespace

DisplayLossGuard::DisplayLossGuard(TSequencerWindow& window) {
  static const bool registered = std::atexit(EndWithoutDisplay) == 0;
  if (!registered) return;
  // Set before the pointer is published, so a handler that sees a window also sees its thread.
  guiThread = std::this_thread::get_id();
  guarded = &window;
}

DisplayLossGuard::~DisplayLossGuard() { guarded = nullptr; }

std::string DisplayLossReason() {
  using QNativeInterface::QX11Application;
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QX11Application>() : nullptr;
  const int error = x11 != nullptr ? xcb_connection_has_error(x11->connection()) : 0;
  if (error != 0) return "the connection to the X server broke (X11 error " + std::to_string(error) + ")";
  return "the window system ended the program";
}

}  // namespace sorvenna
