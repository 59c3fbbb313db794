/*
 * Connects the address list and the status line to AddressDialogLogic, which picks the first
 * selection, takes each new index and supplies the status text.
 */
#include "app/address_dialog.h"

#include "platform/drop_down_list.h"
#include "platform/latin1_text.h"

namespace sorvenna {

TAddressDialog::TAddressDialog(InterfaceCard& card, QWidget* parent)
    : logic_(card), dialog_(AddressTemplate(), parent), list_(dynamic_cast<DropDownList*>(dialog_.Item(kAddressList))) {
  for (const char* text : AddressTexts) list_->addItem(QString::fromLatin1(text));
  list_->SelectQuietly(logic_.Prepare());
  ShowStatus();
  // Installed after the list is filled and selected, so those steps do not reach this handler. It
  // captures this, so the object must stay in place.
  dialog_.SetItemReport([this](int id, Notification) {
    if (id != kAddressList) return;
    logic_.OnListNotification(list_->currentIndex());
    ShowStatus();
  });
  dialog_.SetOkAction([this] {
    logic_.Ok();
    dialog_.EndWith(TemplateDialog::kOk);
  });
}

void TAddressDialog::ShowStatus() { dialog_.SetItemText(kAddressStatus, FromLatin1(logic_.StatusText())); }

}  // namespace sorvenna
