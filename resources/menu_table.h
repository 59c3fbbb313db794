#pragma once

#include <string>
#include <vector>

namespace sorvenna {

inline constexpr int kSeparator = 0;

// One item of a popup; command kSeparator stands for a separator line.
struct MenuItemRow {
  std::string text;
  int command = kSeparator;
};

struct PopupRow {
  std::string title;
  std::vector<MenuItemRow> items;
};

// MENU_1, the main window's menu bar, popups left to right.
const std::vector<PopupRow>& MainMenu();

}  // namespace sorvenna
