#pragma once

#include "card/address_choices.h"
#include "platform/template_dialog.h"

namespace sorvenna {

class DropDownList;

// The interface address dialog on the ADDRESS template: the eight addresses
// in a drop-down list, and a line saying whether the card answers at the
// address shown, tested again on every notification of the list.
class TAddressDialog final {
 public:
  TAddressDialog(InterfaceCard& card, QWidget* parent);

  int Run() { return dialog_.Run(); }
  TemplateDialog& Dialog() { return dialog_; }
  DropDownList& List() { return *list_; }
  const AddressDialogLogic& Logic() const { return logic_; }

 private:
  void ShowStatus();

  AddressDialogLogic logic_;
  TemplateDialog dialog_;
  DropDownList* list_;
};

}  // namespace sorvenna
