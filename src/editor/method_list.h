#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "card/error_kind.h"
#include "editor/method_editor.h"
#include "store/settings_record.h"
#include "ui/window_interfaces.h"

namespace sorvenna {

using ErrorReporter = std::function<void(ErrorKind)>;

inline constexpr std::size_t kMenuNameChars = 20;

// A method's item in the Methods menu: "&<number> - <name>", the name cut to
// kMenuNameChars characters.
std::string ItemText(int number, std::string_view name);

// The numbered list of methods and its view, the method items of the Methods
// menu. The method in storage slot k (0..LastMethod) has the number
// LastMethod - k and the item of the command 219 - k (MethodCommand). Items
// read top to bottom in increasing number; the item of CurrentMethod alone is
// checked. Each operation expects and keeps 0 <= CurrentMethod <= LastMethod
// <= 9, with one menu item per method.
class MethodList {
 public:
  MethodList(TSettings& settings, MethodMenu& menu, MethodDialogRunner& dialogs, MethodEditor& editor, EditorHost& host,
             ErrorReporter showError)
      : settings_(settings),
        menu_(menu),
        dialogs_(dialogs),
        editor_(editor),
        host_(host),
        showError_(std::move(showError)) {}

  // Once at set-up, when the menu holds only item 219: adds a placeholder
  // item per further method.
  void FillMethodMenu();
  // Rewrites and checks the items, erases the run-time cursor, then shows the
  // current method in the panel, which recompiles and redraws the chart.
  void RefreshMethodMenu();
  // The command 219 - slot; a slot without a method is ignored.
  void SelectMethod(int slot);
  // The Insert dialog: the new method takes slot 0 as a copy of the method
  // last in the list. With ten methods the limit's error instead of the
  // dialog.
  void InsertMethod();
  // The Delete dialog, asking for a number. Nothing happens with one method
  // only, or when the typed text is not a number of the list.
  void DeleteMethod();

 private:
  int Last() const { return settings_.LastMethod; }
  // The typed text, at most 20 characters, or nothing on Cancel.
  std::optional<std::string> AskOperator(MethodDialog which);

  TSettings& settings_;
  MethodMenu& menu_;
  MethodDialogRunner& dialogs_;
  MethodEditor& editor_;
  EditorHost& host_;
  ErrorReporter showError_;
};

}  // namespace sorvenna
