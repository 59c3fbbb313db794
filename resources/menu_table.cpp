/*
 * Supplies the menu bar as constant data, built at the first call and shared by later callers.
 */
#include "menu_table.h"

#include "ui/command_ids.h"

namespace sorvenna {

// The key names are lined up with blanks: the old menus knew no tab column.
const std::vector<PopupRow>& MainMenu() {
  // The key names here are only text. The keys themselves are bound in MainAccelerators, so a
  // changed key must be changed in both tables. Rows with empty text and kSeparator are the
  // dividing lines.
  static const std::vector<PopupRow> menu = {
      {"&Work",
       {{"&Run           F9", kRunCommand},
        {"&Stop          F10", kStopCommand},
        {"&Pause       F11", kPauseCommand},
        {"&Clean        F12", kCleanCommand},
        {"", kSeparator},
        {"E&xit", kExitCommand}}},
      {"&Methods",
       {{"&Insert method", kInsertMethodCommand},
        {"&Delete method", kDeleteMethodCommand},
        {"", kSeparator},
        {"Item", kFirstMethodCommand}}},
      {"&Setup",
       {{"&Interface setup", kInterfaceSetupCommand},
        {"", kSeparator},
        {"&Precision work", kPrecisionWorkCommand},
        {"&Common work", kCommonWorkCommand}}},
      {"&Help", {{"&Help Index     F1", kHelpIndexCommand}, {"&About...", kAboutCommand}}},
  };
  return menu;
}

}  // namespace sorvenna
