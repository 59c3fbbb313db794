/*
 * Keeps a pending address apart from the card's: the list changes and tests chosen_, and Ok alone
 * copies it into the card.
 */
#include "card/address_choices.h"

#include <cstddef>

namespace sorvenna {

int AddressDialogLogic::Prepare() {
  chosen_ = card_.InterfaceAddress;
  int selected = 0;
  for (std::size_t i = 0; i < AddressChoices.size(); ++i) {
    // 0x248 selects index 5; 0x300 matches nothing, so index 0 is selected while chosen_ stays
    // 0x300.
    if (AddressChoices[i] == chosen_) selected = static_cast<int>(i);
  }
  TestCardAt(card_.InterfaceAddress);
  return selected;
}

void AddressDialogLogic::OnListNotification(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= AddressChoices.size()) return;
  chosen_ = AddressChoices[static_cast<std::size_t>(index)];
  TestCardAt(chosen_);
}

void AddressDialogLogic::Ok() { card_.InterfaceAddress = chosen_; }

void AddressDialogLogic::TestCardAt(std::uint16_t address) {
  status_ = card_.CardPresentAt(address) ? kCardAnswersText : kCardSilentText;
}

}  // namespace sorvenna
