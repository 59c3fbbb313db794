/*
 * Keeps a window's controls, menus and method dialog in memory, so code written against them can
 * run without a real window. Control changes are stored first and then announced through report,
 * so a handler that reads back sees the new value. Menu edits work on two item lists, and an edit
 * whose command is not found raises the fault count and changes nothing. Dialog answers come from
 * a queue filled beforehand.
 */
#include "reliability/memory_ports.h"

#include <algorithm>

#include "editor/command_ids.h"

namespace sorvenna::reliability {

namespace {
bool IsEdit(int id) { return id >= kDescriptionEdit && id <= kCycleCountEdit; }
}  // namespace

// An unknown id reads as one shared default control, so reading never adds an entry to the map,
// while the setters create one through operator[].
const MemoryControls::Control& MemoryControls::At(int id) const {
  static const Control kNever{};
  const auto found = controls_.find(id);
  return found == controls_.end() ? kNever : found->second;
}

std::string MemoryControls::GetText(int id) const { return At(id).text; }

// Unlike Type, this clears the modified flag and reports Changed only for ids in the edit range.
void MemoryControls::SetText(int id, std::string_view text) {
  Control& control = controls_[id];
  control.text = std::string(text);
  control.modified = false;
  if (IsEdit(id)) report(id, Notification::Changed);
}

bool MemoryControls::GetModify(int id) const { return At(id).modified; }
void MemoryControls::SetModify(int id, bool modified) { controls_[id].modified = modified; }
bool MemoryControls::IsChecked(int id) const { return At(id).checked; }

void MemoryControls::SetChecked(int id, bool checked) {
  controls_[id].checked = checked;
  ReportBox(id);
}

void MemoryControls::Type(int id, std::string_view text) {
  Control& control = controls_[id];
  control.text = std::string(text);
  control.modified = true;
  report(id, Notification::Changed);
}

void MemoryControls::Click(int box) {
  controls_[box].checked = !controls_[box].checked;
  ReportBox(box);
}

void MemoryControls::Focus(int id, Notification change) { report(id, change); }

void MemoryControls::ReportBox(int box) {
  report(kLampBox, Notification::Clicked);
  report(box, Notification::Clicked);
}

MemoryMenu::MemoryMenu()
    : items_{{kFirstMethodCommand, "Item", false}},
      setupItems_{{kPrecisionWorkCommand, "&Precision work", false}, {kCommonWorkCommand, "&Common work", false}} {}

// Looks in items_ before setupItems_. The pointer holds only until the list it points into gains
// or loses an item.
MemoryMenuItem* MemoryMenu::Find(int command) {
  for (std::vector<MemoryMenuItem>* items : {&items_, &setupItems_}) {
    for (MemoryMenuItem& item : *items) {
      if (item.command == command) return &item;
    }
  }
  ++faults_;
  return nullptr;
}

// Asking about an absent command gives false and, unlike Find, counts no fault.
bool MemoryMenu::IsChecked(int command) const {
  for (const std::vector<MemoryMenuItem>* items : {&items_, &setupItems_}) {
    for (const MemoryMenuItem& item : *items) {
      if (item.command == command) return item.checked;
    }
  }
  return false;
}

// Only items_ is searched, so a setup command as beforeCommand counts as a fault.
void MemoryMenu::InsertItemBefore(int beforeCommand, int command, std::string_view text) {
  const auto before = std::find_if(items_.begin(), items_.end(),
                                   [&](const MemoryMenuItem& item) { return item.command == beforeCommand; });
  if (before == items_.end()) {
    ++faults_;
    return;
  }
  items_.insert(before, MemoryMenuItem{command, std::string(text), false});
}

void MemoryMenu::ModifyItem(int command, std::string_view text) {
  if (MemoryMenuItem* item = Find(command)) item->text = std::string(text);
}

void MemoryMenu::DeleteItem(int command) {
  const auto item = std::find_if(items_.begin(), items_.end(),
                                 [&](const MemoryMenuItem& entry) { return entry.command == command; });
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
  ++shown;
  // With no answers left the dialog cancels and text stays as it was, but the showing is still
  // counted.
  if (answers.empty()) return kDialogCancel;
  // Copied, because pop_front destroys the queued element.
  const Answer answer = answers.front();
  answers.pop_front();
  if (answer.result == kDialogOk) text = answer.typed;
  return answer.result;
}

}  // namespace sorvenna::reliability
