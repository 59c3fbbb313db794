#pragma once

// The window's controls, menu and dialogs kept in memory, behaving as the
// real ones do where the editor relies on it: a filled edit reports at once,
// a set mask box reports through its group box, the menu is addressed by
// command id. Nothing here checks anything with a test framework, so the
// fuzz targets use it too; misuse is counted in Faults().

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_controls.h"
#include "ui/window_interfaces.h"

namespace sorvenna::reliability {

struct MemoryMenuItem {
  int command;
  std::string text;
  bool checked;
};

class MemoryMenu final : public MethodMenu {
 public:
  // As the menu resource has it: the one method item "Item", 219, and the
  // Setup popup's two work-mode items, 302 and 303.
  MemoryMenu();

  void InsertItemBefore(int beforeCommand, int command, std::string_view text) override;
  void ModifyItem(int command, std::string_view text) override;
  void DeleteItem(int command) override;
  void CheckItem(int command, bool checked) override;

  // The method items, top to bottom.
  const std::vector<MemoryMenuItem>& Items() const { return items_; }
  bool IsChecked(int command) const;
  // Calls that named an item the menu does not hold.
  int Faults() const { return faults_; }

 private:
  MemoryMenuItem* Find(int command);
  std::vector<MemoryMenuItem> items_;
  std::vector<MemoryMenuItem> setupItems_;
  int faults_ = 0;
};

class ScriptedDialogs final : public MethodDialogRunner {
 public:
  struct Answer {
    int result;
    std::string typed;
  };
  std::deque<Answer> answers;  // none left: the dialog is cancelled
  int shown = 0;

  int RunMethodDialog(MethodDialog which, std::string& text) override;
};

}  // namespace sorvenna::reliability
