#pragma once

#include <QString>
#include <string>

#include "dialog_templates.h"

namespace sorvenna {

// What the main window's title says beyond the program's name. Built in
// this one place, so that every part shows and none hides another.
struct WindowTitleParts {
  // What drives the valves when it is not the real LPQ-716 ("simulated
  // card", "Modbus 192.0.2.7 unit 1"); empty for the card itself.
  std::string backend;
  bool readOnly = false;  // the settings file is not saved at exit
};

// "Sorvenna", then each part that applies after " - ":
// "Sorvenna - Modbus 192.0.2.7 unit 1 - read-only".
QString WindowTitle(const WindowTitleParts& parts);

// The About box, with a line naming the backend under the rest where there
// is one; the LPQ-716's box as it always was.
DialogTemplate AboutTemplateFor(const WindowTitleParts& parts);

}  // namespace sorvenna
