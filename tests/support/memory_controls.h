#pragma once

// The main window's child controls in memory, for tests and the fuzzer that
// run the program without Qt: they behave as the real ones do towards the
// program. A text set by the program clears the modify flag and reports a
// change at once; a check box reports through its group box (907) first,
// also when the program sets it.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ui/window_interfaces.h"

namespace sorvenna {

class MemoryControls final : public WindowControls {
 public:
  // The window's command dispatch, which the controls report to.
  std::function<void(int, Notification)> report = [](int, Notification) {};

  std::string GetText(int id) const override;
  void SetText(int id, std::string_view text) override;
  bool GetModify(int id) const override;
  void SetModify(int id, bool modified) override;
  bool IsChecked(int id) const override;
  void SetChecked(int id, bool checked) override;

  // What the operator does: typing (or pasting) sets the modify flag, and
  // the edit reports the change; focus changes report without a change.
  void Type(int id, std::string_view text);
  void Click(int box);
  void Focus(int id, Notification change);

 private:
  struct Control {
    std::string text;
    bool modified = false;
    bool checked = false;
  };
  const Control& At(int id) const;
  void ReportBox(int box);

  std::map<int, Control> controls_;
};

}  // namespace sorvenna
