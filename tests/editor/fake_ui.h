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

#include "editor/method_editor.h"
#include "store/settings_record.h"
#include "support/memory_controls.h"
#include "ui/command_ids.h"
#include "ui/window_interfaces.h"

namespace sorvenna::test {

using FakeControls = MemoryControls;

class FakeHost final : public EditorHost {
 public:
  explicit FakeHost(const TSettings& settings) : settings_(settings) {}

  RunStateCode state = kNoState;
  std::vector<std::string> log;  // "erase", "compile", "apply 0x05"
  TMethod compiled{};            // the method as the last compile saw it

  RunStateCode RunState() const override { return state; }
  void EraseCursor() override { log.push_back("erase"); }
  void CompileSchedule() override {
    compiled = settings_.CurrentMethodRecord();
    log.push_back("compile");
    if (const auto held = HeldMask(state)) ApplyValveMask(compiled.*held);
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
  *out << "{" << item.command << ", \"" << item.text << "\", " << (item.checked ? "checked" : "-") << "}";
}

// The method items of the Methods popup, top to bottom. It starts as the
// menu resource does, with the one item "Item" (219).
class FakeMenu final : public MethodMenu {
 public:
  std::vector<MenuItem> items{{kFirstMethodCommand, "Item", false}};

  void InsertItemBefore(int beforeCommand, int command, std::string_view text) override {
    items.insert(Find(beforeCommand), MenuItem{command, std::string(text), false});
  }
  void ModifyItem(int command, std::string_view text) override { Find(command)->text = std::string(text); }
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
class FakeDialogs final : public MethodDialogRunner {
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
