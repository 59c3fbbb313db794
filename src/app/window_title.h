#pragma once

#include <QString>
#include <string>

#include "dialog_templates.h"

namespace sorvenna {

// What the main window's title is made of besides the program's name.
struct TitleParts {
  // What drives the valves when it is not the real LPQ-716 ("simulated
  // card", "Modbus 192.0.2.7 unit 1"); empty for the card itself.
  std::string backend;
};

// "Sorvenna", then each part there is after " - ".
QString WindowTitle(const TitleParts& parts);

// The About box, with a line naming the backend under the rest where there
// is one; the LPQ-716's box as it always was.
DialogTemplate AboutTemplateFor(const TitleParts& parts);

}  // namespace sorvenna
