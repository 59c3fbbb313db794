/*
 * Checks the logic behind the card address dialog without opening a window. Each dialog test puts
 * a TestCard behind an InterfaceCard and drives AddressDialogLogic in the order a dialog would:
 * Prepare, then list notifications, then Ok. The chosen address stays inside the dialog logic
 * until Ok copies it to InterfaceAddress, while the status text reports whether the card answers
 * at the chosen address.
 */
#include "card/address_choices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "card/test_card.h"
#include "support/case_name.h"

namespace sorvenna {
namespace {

// Texts and addresses are parallel tables matched by index, so an entry added to one needs its
// partner at the same place in the other. The form is a dollar sign and uppercase hex without
// padding: 0x220 gives "$220".
TEST(AddressChoices, EachTextNamesItsAddressInHex) {
  for (std::size_t i = 0; i < AddressChoices.size(); ++i) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "$%X", static_cast<unsigned>(AddressChoices[i]));
    EXPECT_STREQ(AddressTexts[i], expected);
  }
}

struct OpeningCase {
  std::uint16_t interfaceAddress;
  int selectedIndex;
};

class DialogOpening : public testing::TestWithParam<OpeningCase> {};

// Prepare returns the list index to select, which is separate from the chosen address: 0x300
// selects entry 0, yet 0x300 stays chosen.
TEST_P(DialogOpening, SelectsTheMatchingChoiceAndChoosesTheProgramsAddress) {
  TestCard testCard;
  InterfaceCard card(testCard);
  card.InterfaceAddress = GetParam().interfaceAddress;
  AddressDialogLogic dialog(card);

  EXPECT_EQ(dialog.Prepare(), GetParam().selectedIndex);
  EXPECT_EQ(dialog.ChosenAddress(), GetParam().interfaceAddress);
}

// The addresses step by 8 from 0x220 to 0x248 and then jump to 0x280, so an index cannot be turned
// into an address by arithmetic.
INSTANTIATE_TEST_SUITE_P(ProgramAddresses, DialogOpening,
                         testing::Values(OpeningCase{0x220, 0}, OpeningCase{0x228, 1}, OpeningCase{0x230, 2},
                                         OpeningCase{0x238, 3}, OpeningCase{0x240, 4}, OpeningCase{0x248, 5},
                                         OpeningCase{0x280, 6}, OpeningCase{0x288, 7},
                                         // Addresses only a settings file can hold open on the first entry.
                                         OpeningCase{0x300, 0}, OpeningCase{0x241, 0}, OpeningCase{0x0000, 0}),
                         [](const testing::TestParamInfo<OpeningCase>& row) {
                           return HexTestName("Address", row.param.interfaceAddress);
                         });

TEST(AddressDialog, OpeningTellsWhetherTheCardAnswersAtTheProgramsAddress) {
  struct Case {
    std::uint16_t cardBase;
    std::uint16_t interfaceAddress;
    std::string_view status;
  };
  // The 0x300 rows show that the program's address is probed, not the selected entry. With the
  // card at 0x220, entry 0 would answer, but the status must still be "not ready".
  for (const Case& c : {Case{0x240, 0x240, "interface OK"}, Case{0x220, 0x240, "not ready"},
                        Case{0x300, 0x300, "interface OK"}, Case{0x220, 0x300, "not ready"}}) {
    TestCard testCard(c.cardBase);
    InterfaceCard card(testCard);
    card.InterfaceAddress = c.interfaceAddress;
    AddressDialogLogic dialog(card);
    // No status exists until Prepare has run its first probe.
    EXPECT_TRUE(dialog.StatusText().empty());

    dialog.Prepare();

    EXPECT_EQ(dialog.StatusText(), c.status) << "card " << c.cardBase << " address " << c.interfaceAddress;
    EXPECT_TRUE(testCard.Writes().empty());
  }
}

TEST(AddressDialog, AnAddressOffTheListSurvivesAnImmediateOk) {
  TestCard testCard;
  InterfaceCard card(testCard);
  card.InterfaceAddress = 0x300;
  AddressDialogLogic dialog(card);

  // Index 0 stands for 0x220 here, so an Ok that took the address from the selected entry would
  // overwrite 0x300.
  ASSERT_EQ(dialog.Prepare(), 0);
  dialog.Ok();

  EXPECT_EQ(card.InterfaceAddress, 0x300);
}

TEST(AddressDialog, AfterAnyNotificationTheChosenAddressFollowsTheList) {
  TestCard testCard;
  InterfaceCard card(testCard);
  card.InterfaceAddress = 0x300;
  AddressDialogLogic dialog(card);
  const int selected = dialog.Prepare();
  EXPECT_EQ(dialog.StatusText(), "not ready");

  // A focus change on the untouched list reports the entry it opened on.
  dialog.OnListNotification(selected);
  // The notification replaces 0x300 even though the selection never moved, and Ok then stores
  // 0x220. Only an Ok with no notification before it keeps an address off the list.
  EXPECT_EQ(dialog.ChosenAddress(), 0x220);
  EXPECT_EQ(dialog.StatusText(), "interface OK");

  dialog.Ok();
  EXPECT_EQ(card.InterfaceAddress, 0x220);
}

TEST(AddressDialog, ChoosingAnEntryTestsTheCardAtOnce) {
  TestCard testCard(0x220);
  InterfaceCard card(testCard);
  AddressDialogLogic dialog(card);
  dialog.Prepare();
  ASSERT_EQ(dialog.StatusText(), "interface OK");

  struct Step {
    int index;
    std::uint16_t chosen;
    std::string_view status;
  };
  // The steps leave the card's address, return to it and leave again, so a status left over from
  // the previous step would fail.
  for (const Step& step : {Step{4, 0x240, "not ready"}, Step{0, 0x220, "interface OK"}, Step{7, 0x288, "not ready"}}) {
    dialog.OnListNotification(step.index);
    EXPECT_EQ(dialog.ChosenAddress(), step.chosen);
    EXPECT_EQ(dialog.StatusText(), step.status) << "index " << step.index;
  }
  EXPECT_EQ(card.InterfaceAddress, 0x220) << "only OK changes the program's address";
  EXPECT_TRUE(testCard.Writes().empty()) << "the dialog never writes to the card";
}

// A failed probe does not block Ok: index 6 stores 0x280, and the card is then reported absent
// there.
TEST(AddressDialog, OkTakesAnAddressWhereNoCardAnswers) {
  TestCard testCard(0x220);
  InterfaceCard card(testCard);
  AddressDialogLogic dialog(card);
  dialog.Prepare();
  dialog.OnListNotification(6);
  ASSERT_EQ(dialog.StatusText(), "not ready");

  dialog.Ok();

  EXPECT_EQ(card.InterfaceAddress, 0x280);
  EXPECT_FALSE(card.CardPresent());
}

TEST(AddressDialog, AnIndexOutsideTheListChangesNothing) {
  TestCard testCard(0x220);
  InterfaceCard card(testCard);
  card.InterfaceAddress = 0x248;
  AddressDialogLogic dialog(card);
  dialog.Prepare();

  // These are one below the first index, one past the last (7), and far outside.
  for (const int index : {-1, 8, 1000}) {
    dialog.OnListNotification(index);
    EXPECT_EQ(dialog.ChosenAddress(), 0x248) << "index " << index;
    // The card sits at 0x220, so falling back to entry 0 would show up as "interface OK".
    EXPECT_EQ(dialog.StatusText(), "not ready") << "index " << index;
  }
}

}  // namespace
}  // namespace sorvenna
