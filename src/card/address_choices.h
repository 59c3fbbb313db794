#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "card/interface_card.h"

namespace sorvenna {

// The base addresses the address dialog offers, in the order of its list.
inline constexpr std::array<std::uint16_t, 8> AddressChoices{0x220, 0x228, 0x230, 0x238, 0x240, 0x248, 0x280, 0x288};
inline constexpr std::array<const char*, 8> AddressTexts{"$220", "$228", "$230", "$238",
                                                         "$240", "$248", "$280", "$288"};

inline constexpr std::string_view kCardAnswersText = "interface OK";
inline constexpr std::string_view kCardSilentText = "not ready";

// What the interface address dialog does, without its window: the window
// fills its list from AddressTexts, selects what Prepare returns, shows
// StatusText after Prepare and after every notification of the list, and
// calls Ok from its OK button. Cancel needs nothing from here. It only ever
// reads the card's identification; it never writes to the card.
class AddressDialogLogic {
 public:
  explicit AddressDialogLogic(InterfaceCard& card) : card_(card) {}

  // Takes the program's address as the chosen one and returns the list
  // index to select: the matching choice, or 0 for an address that is none
  // of them (the chosen address then stays the program's until the list
  // says otherwise).
  int Prepare();
  // Any notification of the list, whatever it says: the entry now selected
  // becomes the chosen address and is tested. An index outside the list
  // (a list with nothing selected) changes nothing.
  void OnListNotification(int index);
  void Ok();

  // The text for the address last tested; empty before Prepare.
  std::string_view StatusText() const { return status_; }
  std::uint16_t ChosenAddress() const { return chosen_; }

 private:
  void TestCardAt(std::uint16_t address);

  InterfaceCard& card_;
  std::uint16_t chosen_ = kDefaultInterfaceAddress;
  std::string_view status_;
};

}  // namespace sorvenna
