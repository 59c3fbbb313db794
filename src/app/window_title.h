#pragma once

#include <QString>

namespace sorvenna {

// What the main window's title says beyond the program's name. Built in
// this one place, so that every part shows and none hides another.
struct WindowTitleParts {
  bool readOnly = false;  // the settings file is not saved at exit
};

// "Sorvenna", then each part that applies after " - ": "Sorvenna - read-only".
QString WindowTitle(const WindowTitleParts& parts);

}  // namespace sorvenna
