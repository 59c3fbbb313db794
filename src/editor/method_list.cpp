#include "editor/method_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "store/number_text.h"
#include "ui/command_ids.h"

namespace sorvenna {

namespace {

std::size_t Slot(int slot) { return static_cast<std::size_t>(slot); }

}  // namespace

std::string ItemText(int number, std::string_view name) {
  // A foreign file may hold names of up to 40 characters; the item shows the
  // first 20, as many as the Insert dialog takes.
  return "&" + std::to_string(number) + " - " + std::string(name.substr(0, kMenuNameChars));
}

void MethodList::FillMethodMenu() {
  for (int i = 1; i <= Last(); ++i) {
    menu_.InsertItemBefore(MethodCommand(i - 1), MethodCommand(i), " ");
  }
}

void MethodList::RefreshMethodMenu() {
  for (int k = 0; k <= Last(); ++k) {
    menu_.ModifyItem(MethodCommand(k), ItemText(Last() - k, settings_.Methods[Slot(k)].Name.View()));
    menu_.CheckItem(MethodCommand(k), false);
  }
  menu_.CheckItem(MethodCommand(settings_.CurrentMethod), true);
  // The chart is drawn anew below; a cursor line left on the old one would be
  // inverted back at its old place on the next tick and stay there as a ghost.
  host_.EraseCursor();
  editor_.ShowMethod();
}

void MethodList::SelectMethod(int slot) {
  if (slot < 0 || slot > Last()) return;
  settings_.CurrentMethod = static_cast<std::uint8_t>(slot);
  RefreshMethodMenu();
}

std::optional<std::string> MethodList::AskOperator(MethodDialog which) {
  std::string text;  // the dialog opens with an empty edit
  if (dialogs_.RunMethodDialog(which, text) != kDialogOk) return std::nullopt;
  text.resize(std::min(text.size(), static_cast<std::size_t>(kDialogEditLimit)));
  return text;
}

void MethodList::InsertMethod() {
  if (Last() >= static_cast<int>(kMethodSlots) - 1) {
    showError_(ErrorKind::MethodLimit);
    return;
  }
  const std::optional<std::string> name = AskOperator(MethodDialog::Insert);
  if (!name) return;
  ++settings_.LastMethod;
  for (int k = Last(); k >= 1; --k) settings_.Methods[Slot(k)] = settings_.Methods[Slot(k - 1)];
  settings_.Methods[0].Name.Assign(*name);
  menu_.InsertItemBefore(MethodCommand(Last() - 1), MethodCommand(Last()), *name);
  settings_.CurrentMethod = 0;
  RefreshMethodMenu();
}

void MethodList::DeleteMethod() {
  if (Last() == 0) return;
  const std::optional<std::string> text = AskOperator(MethodDialog::Delete);
  if (!text) return;
  const std::optional<std::int32_t> number = ParseWholeNumber(*text);
  if (!number || *number < 0 || *number > Last()) return;
  const int k = Last() - *number;
  menu_.DeleteItem(MethodCommand(Last()));
  // The slot at the old end keeps its content: it is no longer in the list.
  for (int j = k; j < Last(); ++j) settings_.Methods[Slot(j)] = settings_.Methods[Slot(j + 1)];
  --settings_.LastMethod;
  if (settings_.CurrentMethod > settings_.LastMethod) --settings_.CurrentMethod;
  RefreshMethodMenu();
}

}  // namespace sorvenna
