#include "card/error_kind.h"

#include <gtest/gtest.h>

namespace sorvenna {
namespace {

TEST(ErrorText, GivesTheBoxTextOfEachKind) {
  struct Case {
    ErrorKind kind;
    std::string_view text;
  };
  for (const Case& c : {Case{ErrorKind::Interface, "Interface LPQ-716 error."},
                        Case{ErrorKind::MethodLimit, "Cannot insert the method (max 10)"},
                        Case{ErrorKind::CardHeld, "Interface LPQ-716 is driven by another program."},
                        Case{static_cast<ErrorKind>(2), ""}, Case{static_cast<ErrorKind>(0), ""}}) {
    EXPECT_EQ(ErrorText(c.kind), c.text) << "kind " << static_cast<int>(c.kind);
  }
  EXPECT_EQ(static_cast<int>(ErrorKind::Interface), 1);
  EXPECT_EQ(static_cast<int>(ErrorKind::MethodLimit), 3);
}

}  // namespace
}  // namespace sorvenna
