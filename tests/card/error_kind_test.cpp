/*
 * Checks the exact wording the card's error kinds and faults turn into, and the numbers behind two
 * of the kinds.
 */
#include "card/error_kind.h"

#include <gtest/gtest.h>

namespace sorvenna {
namespace {

TEST(ErrorText, GivesTheBoxTextOfEachKind) {
  struct Case {
    ErrorKind kind;
    std::string_view text;
  };
  // The casts reach values 2 and 0, which must give an empty text rather than a neighbour's.
  for (const Case& c : {Case{ErrorKind::Interface, "Interface LPQ-716 error."},
                        Case{ErrorKind::MethodLimit, "Cannot insert the method (max 10)"},
                        Case{ErrorKind::CardHeld, "Interface LPQ-716 is driven by another program."},
                        Case{static_cast<ErrorKind>(2), ""}, Case{static_cast<ErrorKind>(0), ""}}) {
    EXPECT_EQ(ErrorText(c.kind), c.text) << "kind " << static_cast<int>(c.kind);
  }
  // Pinned apart from the texts, since renumbering the kinds would leave the named cases above
  // passing.
  EXPECT_EQ(static_cast<int>(ErrorKind::Interface), 1);
  EXPECT_EQ(static_cast<int>(ErrorKind::MethodLimit), 3);
}

TEST(CardFaultLine, GivesTheCauseLineOfEachFault) {
  EXPECT_EQ(CardFaultLine(CardFault::NothingAnswers, 0x288).Text(), "Nothing answers at the address 0x288.");
  EXPECT_EQ(CardFaultLine(CardFault::NoPortPermission, 0x3F8).Text(), "No permission for the ports at 0x3F8.");
  // Addresses are padded to three hex digits, so 0x20 reads 0x020.
  EXPECT_EQ(CardFaultLine(CardFault::NoPortPermission, 0x20).Text(), "No permission for the ports at 0x020.");
  // This fault's line leaves out the address it is given.
  EXPECT_EQ(CardFaultLine(CardFault::ModuleSilent, 0x220).Text(), "The module does not answer.");
}

}  // namespace
}  // namespace sorvenna
