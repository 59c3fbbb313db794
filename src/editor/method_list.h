#pragma once

// The numbered list of methods and its view, the method items of the Methods
// menu.
//
//   A method in storage slot k (0..LastMethod) has the number LastMethod - k
//   and the menu item MethodCommand(k) = 219 - k with the text
//   "&<number> - <name>", the name cut to 20 characters (ItemText). Items read
//   top to bottom in increasing number; the item of CurrentMethod alone is
//   checked.
//
//   class MethodList(TSettings&, MethodMenu&, MethodDialogRunner&, MethodEditor&,
//                    EditorHost&, ErrorReporter showError)
//     void FillMethodMenu()     once at set-up, when the menu holds only item 219:
//                               adds a placeholder item per further method
//     void RefreshMethodMenu()  rewrites and checks the items, erases the run-time
//                               cursor (EditorHost::EraseCursor), then
//                               MethodEditor::ShowMethod, which recompiles and
//                               redraws the chart
//     void SelectMethod(int k)  the command 219 - k; a slot without a method is ignored
//     void InsertMethod()       the Insert dialog; the new method takes slot 0 as a
//                               copy of the method last in the list; with ten methods
//                               showError(ErrorKind::MethodLimit) instead of the dialog
//     void DeleteMethod()       the Delete dialog, asking for a number; nothing
//                               happens with one method only, or when the typed text
//                               is not a number of the list
//
// Each operation expects and keeps 0 <= CurrentMethod <= LastMethod <= 9, with
// one menu item per method.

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

std::string ItemText(int number, std::string_view name);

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

  void FillMethodMenu();
  void RefreshMethodMenu();
  void SelectMethod(int slot);
  void InsertMethod();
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
