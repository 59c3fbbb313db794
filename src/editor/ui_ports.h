#pragma once

// The few things the editor logic needs of the window's real controls, menu
// and dialogs. The Qt layer implements them; the tests use small fakes.
//
//   enum class Notification { Changed, FocusGained, FocusLost, Clicked, Other }
//
//   ControlPort — child controls of the main window, found by id (command_ids.h)
//     std::string GetText(int id) const        whole text, 8-bit, one char per Latin-1 byte
//     void SetText(int id, std::string_view)    replaces the text and clears the modify
//                                               flag; an edit reports (id, Changed) to the
//                                               window's command dispatch before returning
//     bool GetModify(int id) const              the operator typed since the flag was cleared
//     void SetModify(int id, bool)
//     bool IsChecked(int id) const
//     void SetChecked(int id, bool)             always, even to the state it has: the group
//                                               box reports (kLampBox, Clicked) and then the
//                                               box (id, Clicked), both before returning
//
//   MenuPort — the method items of the Methods popup, addressed by command id
//     void InsertItemBefore(int beforeCommand, int command, std::string_view text)
//     void ModifyItem(int command, std::string_view text)   same id, new text
//     void DeleteItem(int command)
//     void CheckItem(int command, bool checked)
//
//   enum class MethodDialog { Insert, Delete }
//   DialogPort — the two modal dialogs with their one edit (kDialogEdit)
//     int RunMethodDialog(MethodDialog, std::string& text)
//        shows `text` in the edit (at most kDialogEditLimit characters typed);
//        returns kDialogOk with the edit's text in `text`, or kDialogCancel
//        (also when the dialog cannot be shown) with `text` untouched.
//
// Reports reach the editor as MethodEditor::EditorCommand(id, notification),
// after the window's own handling of the same command.

#include <string>
#include <string_view>

namespace sorvenna {

enum class Notification { Changed, FocusGained, FocusLost, Clicked, Other };

class ControlPort {
 public:
  virtual ~ControlPort() = default;
  virtual std::string GetText(int id) const = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual bool GetModify(int id) const = 0;
  virtual void SetModify(int id, bool modified) = 0;
  virtual bool IsChecked(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;
};

class MenuPort {
 public:
  virtual ~MenuPort() = default;
  virtual void InsertItemBefore(int beforeCommand, int command, std::string_view text) = 0;
  virtual void ModifyItem(int command, std::string_view text) = 0;
  virtual void DeleteItem(int command) = 0;
  virtual void CheckItem(int command, bool checked) = 0;
};

enum class MethodDialog { Insert, Delete };

class DialogPort {
 public:
  virtual ~DialogPort() = default;
  virtual int RunMethodDialog(MethodDialog which, std::string& text) = 0;
};

}  // namespace sorvenna
