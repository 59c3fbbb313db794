#pragma once

// The few things the editor logic needs of the window's real controls, menu
// and dialogs. The Qt layer implements them; the tests use small fakes.
// Reports reach the editor as MethodEditor::EditorCommand(id, notification),
// after the window's own handling of the same command.

#include <string>
#include <string_view>

namespace sorvenna {

enum class Notification { Changed, FocusGained, FocusLost, Clicked, Other };

// The child controls of the main window, found by id (command_ids.h).
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  // The whole text, 8-bit: one char per Latin-1 byte.
  virtual std::string GetText(int id) const = 0;
  // Replaces the text and clears the modify flag; an edit reports
  // (id, Changed) to the window's command dispatch before returning.
  virtual void SetText(int id, std::string_view text) = 0;
  // Whether the operator typed since the flag was cleared.
  virtual bool GetModify(int id) const = 0;
  virtual void SetModify(int id, bool modified) = 0;
  virtual bool IsChecked(int id) const = 0;
  // Always, even to the state the box has: the group box reports
  // (kLampBox, Clicked) and then the box (id, Clicked), both before returning.
  virtual void SetChecked(int id, bool checked) = 0;
};

// The method items of the Methods popup, addressed by command id.
class MethodMenu {
 public:
  virtual ~MethodMenu() = default;
  virtual void InsertItemBefore(int beforeCommand, int command, std::string_view text) = 0;
  // The same id with a new text.
  virtual void ModifyItem(int command, std::string_view text) = 0;
  virtual void DeleteItem(int command) = 0;
  virtual void CheckItem(int command, bool checked) = 0;
};

enum class MethodDialog { Insert, Delete };

// The two modal method dialogs with their one edit (kDialogEdit).
class MethodDialogRunner {
 public:
  virtual ~MethodDialogRunner() = default;
  // Shows `text` in the edit (at most kDialogEditLimit characters typed);
  // returns kDialogOk with the edit's text in `text`, or kDialogCancel (also
  // when the dialog cannot be shown) with `text` untouched.
  virtual int RunMethodDialog(MethodDialog which, std::string& text) = 0;
};

}  // namespace sorvenna
