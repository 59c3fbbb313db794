#pragma once

// Small stand-ins for the window's controls, menu, dialogs and the window
// itself, behaving as the real ones do where the editor relies on it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/command_ids.h"
#include "editor/method_editor.h"
#include "editor/ui_ports.h"
#include "store/settings_record.h"

namespace sorvenna::test {

// Edits clear their modify flag on SetText and report the change before
// returning; a mask box reports through its group box (907) and then itself.
class FakeControls final : public ControlPort {
 public:
  std::function<void(int, Notification)> report = [](int, Notification) {};

  std::string GetText(int id) const override { return At(id).text; }
  void SetText(int id, std::string_view text) override {
    controls_[id].text = std::string(text);
    controls_[id].modified = false;
    if (IsEdit(id)) report(id, Notification::Changed);
  }
  bool GetModify(int id) const override { return At(id).modified; }
  void SetModify(int id, bool modified) override { controls_[id].modified = modified; }
  bool IsChecked(int id) const override { return At(id).checked; }
  void SetChecked(int id, bool checked) override {
    controls_[id].checked = checked;
    ReportBox(id);
  }

  // What the operator does.
  void Type(int id, std::string_view text) {
    controls_[id].text = std::string(text);
    controls_[id].modified = true;
    report(id, Notification::Changed);
  }
  void Click(int box) {
    controls_[box].checked = !controls_[box].checked;
    ReportBox(box);
  }
  void Focus(int id, Notification change) { report(id, change); }

 private:
  struct Control {
    std::string text;
    bool modified = false;
    bool checked = false;
  };
  static bool IsEdit(int id) { return id >= kDescriptionEdit && id <= kCycleCountEdit; }
  void ReportBox(int box) {
    report(kLampBox, Notification::Clicked);
    report(box, Notification::Clicked);
  }
  const Control& At(int id) const {
    static const Control kNever{};
    const auto found = controls_.find(id);
    return found == controls_.end() ? kNever : found->second;
  }

  std::map<int, Control> controls_;
};

// The window as the editor sees it. Its chart drawing, like the real one,
// applies the state's mask of the current method in Stop, Pause and Clean.
class FakeHost final : public EditorHost {
 public:
  explicit FakeHost(const TSettings& settings) : settings_(settings) {}

  std::int16_t state = 0;
  std::vector<std::string> log;  // "erase", "compile", "apply 0x05"
  TMethod compiled{};            // the method as the last compile saw it

  std::int16_t RunState() const override { return state; }
  void EraseCursor() override { log.push_back("erase"); }
  void CompileSchedule() override {
    compiled = settings_.CurrentMethodRecord();
    log.push_back("compile");
    if (state == kStopCommand) ApplyValveMask(compiled.StopValves);
    if (state == kPauseCommand) ApplyValveMask(compiled.PauseValves);
    if (state == kCleanCommand) ApplyValveMask(compiled.CleanValves);
  }
  void ApplyValveMask(std::uint8_t mask) override { log.push_back(ApplyEntry(mask)); }

  static std::string ApplyEntry(std::uint8_t mask) {
    char text[16];
    std::snprintf(text, sizeof text, "apply 0x%02X", static_cast<unsigned>(mask));
    return text;
  }

 private:
  const TSettings& settings_;
};

struct MenuItem {
  int command;
  std::string text;
  bool checked;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

inline void PrintTo(const MenuItem& item, std::ostream* out) {
  *out << "{" << item.command << ", \"" << item.text << "\", " << (item.checked ? "checked" : "-")
       << "}";
}

// The method items of the Methods popup, top to bottom. It starts as the
// menu resource does, with the one item "Item" (219).
class FakeMenu final : public MenuPort {
 public:
  std::vector<MenuItem> items{{kFirstMethodCommand, "Item", false}};

  void InsertItemBefore(int beforeCommand, int command, std::string_view text) override {
    items.insert(Find(beforeCommand), MenuItem{command, std::string(text), false});
  }
  void ModifyItem(int command, std::string_view text) override {
    Find(command)->text = std::string(text);
  }
  void DeleteItem(int command) override { items.erase(Find(command)); }
  void CheckItem(int command, bool checked) override { Find(command)->checked = checked; }

 private:
  std::vector<MenuItem>::iterator Find(int command) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (it->command == command) return it;
    }
    ADD_FAILURE() << "no menu item with command " << command;
    return items.insert(items.end(), MenuItem{command, "?", false});
  }
};

// Scripted answers of the operator; every call is recorded.
class FakeDialogs final : public DialogPort {
 public:
  struct Answer {
    int result;
    std::string typed;
  };
  struct Call {
    MethodDialog which;
    std::string shownText;
  };
  std::deque<Answer> answers;
  std::vector<Call> calls;

  int RunMethodDialog(MethodDialog which, std::string& text) override {
    calls.push_back({which, text});
    if (answers.empty()) {
      ADD_FAILURE() << "a dialog was shown that the test did not expect";
      return kDialogCancel;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    if (answer.result == kDialogOk) text = answer.typed;
    return answer.result;
  }
};

// Two settings records are the same when their stored bytes are.
inline std::vector<std::uint8_t> Bytes(const TSettings& settings) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(&settings);
  return {first, first + sizeof settings};
}
inline std::vector<std::uint8_t> Bytes(const TMethod& method) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(&method);
  return {first, first + sizeof method};
}

}  // namespace sorvenna::test
