#pragma once

#include <string>
#include <vector>

namespace sorvenna {

inline constexpr int kSeparator = 0;

// One item of a popup; command kSeparator stands for a separator line.
struct MenuItemSpec {
  std::string text;
  int command = kSeparator;
};

struct PopupSpec {
  std::string title;
  std::vector<MenuItemSpec> items;
};

// MENU_1, the main window's menu bar, popups left to right.
const std::vector<PopupSpec>& MainMenu();

}  // namespace sorvenna
