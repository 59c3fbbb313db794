#pragma once

#include <string>
#include <vector>

#include "ui/command_ids.h"

namespace sorvenna {

enum class DialogItemKind {
  StaticText,  // left-aligned
  Icon,        // text names the icon resource
  DefaultButton,
  PushButton,
  BlackFrame,
  Edit,          // bordered, horizontal auto-scroll
  DropDownList,  // h is the height with the list dropped down
};

// Positions and sizes are in dialog units of the dialog's font.
struct DialogItemRow {
  DialogItemKind kind = DialogItemKind::StaticText;
  int id = kNoControlId;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;
  int limit = 0;  // characters an edit accepts
};

struct DialogTemplate {
  std::string name;
  std::string caption;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<DialogItemRow> items;  // creation order, which is the tab order
};

const DialogTemplate& AboutTemplate();
const DialogTemplate& AddressTemplate();
const DialogTemplate& MethodInsertTemplate();
const DialogTemplate& MethodDeleteTemplate();

// The icon resources the templates name (matched without regard to case).
inline constexpr const char* kProgramIconName = "ICON_1";
inline constexpr const char* kLogoIconName = "LOGO";

// Ids inside the address dialog.
inline constexpr int kAddressList = 101;
inline constexpr int kAddressStatus = 102;

}  // namespace sorvenna
