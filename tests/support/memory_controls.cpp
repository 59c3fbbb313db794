/*
 * Holds the text, modify flag and check mark of controls in a map keyed by id, and passes
 * notifications to the window through `report`. State is stored before the report goes out, so a
 * handler that reads the control back already sees the new value.
 */
#include "support/memory_controls.h"

#include "ui/command_ids.h"

namespace sorvenna {

namespace {
bool IsEdit(int id) { return id >= kDescriptionEdit && id <= kCycleCountEdit; }
}  // namespace

const MemoryControls::Control& MemoryControls::At(int id) const {
  // An id with no entry reads as empty, unmodified and unchecked, and reading it adds nothing to
  // the map.
  static const Control kNever{};
  const auto found = controls_.find(id);
  return found == controls_.end() ? kNever : found->second;
}

std::string MemoryControls::GetText(int id) const { return At(id).text; }

void MemoryControls::SetText(int id, std::string_view text) {
  Control& control = controls_[id];
  control.text = std::string(text);
  control.modified = false;
  // Text set on an id outside the edit range, such as a label, changes without a report.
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

}  // namespace sorvenna
