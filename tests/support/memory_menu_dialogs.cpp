/*
 * Keeps the menu as two lists searched by command id, and answers dialogs from a queue the test
 * fills. Inserting and deleting touch the method items alone, while new texts and check marks go
 * through Find and so reach the Setup items too.
 */
#include "support/memory_menu_dialogs.h"

#include <algorithm>

#include "ui/command_ids.h"

namespace sorvenna::reliability {

MemoryMenu::MemoryMenu()
    : items_{{kFirstMethodCommand, "Item", false}},
      setupItems_{{kPrecisionWorkCommand, "&Precision work", false}, {kCommonWorkCommand, "&Common work", false}} {}

MemoryMenuItem* MemoryMenu::Find(int command) {
  for (std::vector<MemoryMenuItem>* items : {&items_, &setupItems_}) {
    for (MemoryMenuItem& item : *items) {
      if (item.command == command) return &item;
    }
  }
  ++faults_;
  return nullptr;
}

bool MemoryMenu::IsChecked(int command) const {
  for (const std::vector<MemoryMenuItem>* items : {&items_, &setupItems_}) {
    for (const MemoryMenuItem& item : *items) {
      if (item.command == command) return item.checked;
    }
  }
  // An unknown id reads as unchecked here and, unlike in Find, is not counted as a fault.
  return false;
}

void MemoryMenu::InsertItemBefore(int beforeCommand, int command, std::string_view text) {
  const auto before = std::find_if(items_.begin(), items_.end(),
                                   [&](const MemoryMenuItem& item) { return item.command == beforeCommand; });
  if (before == items_.end()) {
    ++faults_;
    return;
  }
  // The new item takes the place of the one named: inserting before the lone item 219 puts the new
  // one at index 0 and moves 219 to index 1.
  items_.insert(before, MemoryMenuItem{command, std::string(text), false});
}

void MemoryMenu::ModifyItem(int command, std::string_view text) {
  if (MemoryMenuItem* item = Find(command)) item->text = std::string(text);
}

void MemoryMenu::DeleteItem(int command) {
  const auto item =
      std::find_if(items_.begin(), items_.end(), [&](const MemoryMenuItem& entry) { return entry.command == command; });
  if (item == items_.end()) {
    ++faults_;
    return;
  }
  items_.erase(item);
}

void MemoryMenu::CheckItem(int command, bool checked) {
  if (MemoryMenuItem* item = Find(command)) item->checked = checked;
}

int ScriptedDialogs::RunMethodDialog(MethodDialog, std::string& text) {
  // Counted before the queue is looked at, so a dialog cancelled for want of an answer counts as
  // shown too.
  ++shown;
  if (answers.empty()) return kDialogCancel;
  const Answer answer = answers.front();
  answers.pop_front();
  // With a result other than OK the caller's text stays untouched, even if the answer carries
  // typed text.
  if (answer.result == kDialogOk) text = answer.typed;
  return answer.result;
}

}  // namespace sorvenna::reliability
