#pragma once

#include "card/error_kind.h"
#include "card/interface_card.h"
#include "display/raster.h"

namespace sorvenna {

// What the program's state needs of the window it lives in, beyond its
// controls, menu and dialogs: the one timer, the beep, the error box, the
// dialogs and programs of their own, and the end of the program. The Qt
// window gives the real ones; the tests without a window give their own.
class WindowServices {
 public:
  virtual ~WindowServices() = default;
  virtual void StartTimer() = 0;  // id 0, 55 ms; starting it again restarts it
  virtual void KillTimer() = 0;
  virtual void Beep() = 0;
  virtual void ShowError(ErrorKind kind) = 0;  // modal; the timer keeps ticking behind it
  virtual void RunAddressDialog(InterfaceCard& card) = 0;
  virtual void OpenAbout() = 0;
  virtual void OpenHelp() = 0;
  virtual void Exit() = 0;                   // the Exit command: the window's one shutdown
  virtual Rgb ButtonFaceColour() const = 0;  // at the time of each chart drawing
};

}  // namespace sorvenna
