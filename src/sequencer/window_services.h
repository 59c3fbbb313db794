#pragma once

#include "card/interface_card.h"
#include "display/raster.h"
#include "engine/run_controller.h"

namespace sorvenna {

// What the program's state needs of the window it lives in, beyond its
// controls, menu and dialogs: what a run needs of it (the one timer, the
// beep, the error box), the dialogs and programs of its own, and the end of
// the program. The Qt window gives the real ones; the tests without a window
// give their own.
class WindowServices : public RunServices {
 public:
  virtual void RunAddressDialog(InterfaceCard& card) = 0;
  virtual void OpenAbout() = 0;
  virtual void OpenHelp() = 0;
  virtual void Exit() = 0;                   // the Exit command: the window's one shutdown
  virtual Rgb ButtonFaceColour() const = 0;  // at the time of each chart drawing
};

}  // namespace sorvenna
