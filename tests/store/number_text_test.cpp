/*
 * Pins down how text becomes a whole or real number and how a long double becomes text again. Most
 * tests run a table of inputs with expected results through one function and name the failing
 * input in the message. The locale tests install a decimal-comma locale for a limited scope and
 * expect the same results as without it, or skip when it cannot be had.
 */
#include "store/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/german_numbers.h"

namespace sorvenna {
namespace {

struct WholeCase {
  const char* text;
  // nullopt means the text must be refused, which differs from a parsed 0.
  std::optional<std::int32_t> value;
};

TEST(ParseWholeNumber, AcceptsOnlyACompleteNumberInRange) {
  // The range is judged after the sign: $80000000 is 2147483648, one too many alone but exactly
  // INT32_MIN behind a minus. Length is no criterion, since 23 characters of mostly zeros give 12,
  // while 23 nines would overflow even 64 bits and must not wrap into range.
  const WholeCase cases[] = {
      {"20", 20},
      {" 20", 20},
      {"   7", 7},
      {"20 ", std::nullopt},
      {"2 0", std::nullopt},
      {"\t20", std::nullopt},  // only spaces count as blanks
      {"+5", 5},
      {"-5", -5},
      {"- 5", std::nullopt},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"$", std::nullopt},
      {"$G", std::nullopt},
      {"1F", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::nullopt},
      {"-$80000000", INT32_MIN},
      {"00000000000000000000012", 12},
      {"99999999999999999999999", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
  };
  for (const WholeCase& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

struct RealCase {
  const char* text;
  std::optional<long double> value;
};

TEST(ParseRealNumber, AcceptsOnlyACompleteDecimalNumber) {
  // One digit on either side of the point is enough, but an exponent needs its own. strtod would
  // take inf, nan and 0x10, so these rows fail if the text is handed to it unchecked.
  const RealCase cases[] = {
      {"20", 20.0L},
      {" 20", 20.0L},
      {"20 ", std::nullopt},
      {"+5", 5.0L},
      {"-5", -5.0L},
      {"2.5", 2.5L},
      {".5", 0.5L},
      {"5.", 5.0L},
      {"-.25", -0.25L},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1e1", 10.0L},
      {"1E+2", 100.0L},
      {"25e-1", 2.5L},
      {".5e1", 5.0L},
      {"5.e1", 50.0L},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {".e5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e2.5", std::nullopt},
      {"1e2e3", std::nullopt},
      {"$1F", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", 2147483648.0L},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(ParseRealNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ParseRealNumber, GivesTheNearestLongDoubleToTheDecimalText) {
  // The L suffix matters: where long double is wider than double, a detour through double gives
  // another value and fails here.
  EXPECT_EQ(ParseRealNumber("0.1"), 0.1L);
  EXPECT_EQ(ParseRealNumber("0.053"), 0.053L);
  EXPECT_EQ(ParseRealNumber("123456789012345678901234567890"), 123456789012345678901234567890.0L);
  EXPECT_EQ(ParseRealNumber("1.7e38"), 1.7e38L);
}

TEST(ParseRealNumber, GoesToInfinityOrZeroBeyondTheLongDoubleRange) {
  const auto huge = ParseRealNumber("1e99999");
  ASSERT_TRUE(huge.has_value());
  EXPECT_TRUE(std::isinf(*huge) && *huge > 0);
  const auto tiny = ParseRealNumber("-1e-99999");
  ASSERT_TRUE(tiny.has_value());
  // Negative zero equals zero, so the sign of the underflowed result is left open.
  EXPECT_EQ(*tiny, 0.0L);
}

TEST(ParseRealNumber, ReadsThePointWhateverTheProcessLocale) {
  // A desktop locale with a decimal comma must not change what "2.5" means.
  std::optional<long double> value;
  {
    const GermanNumbers german;
    if (!german.WhyNot().empty()) GTEST_SKIP() << german.WhyNot();
    // In the C locale strtod stops at the comma and gives 2, so this proves the comma is in force
    // before the parser is tried.
    ASSERT_EQ(std::strtod("2,5", nullptr), 2.5) << "the locale reads no decimal comma";
    value = ParseRealNumber("2.5");
  }
  EXPECT_EQ(value, 2.5L);
}

struct FormattedCase {
  long double value;
  bool fixed;
  int digits;  // decimals, or significant digits
  const char* text;
};

// The same texts in the C locale and in a desktop's with a decimal comma.
TEST(NumberText, WritesThePointWhateverTheProcessLocale) {
  // General rows drop trailing zeros, fixed rows keep them. The last two rows differ only in a
  // rounding to double, which 17 digits make visible.
  const FormattedCase cases[] = {
      {2.5L, true, 1, "2.5"},
      {2.5L, true, 0, "2"},  // halves to even, as printf rounds
      {-0.000125L, true, 7, "-0.0001250"},
      {21474.83647L, true, 5, "21474.83647"},
      {0.053L, false, 12, "0.053"},
      {-1.70141183460469231731e38L, false, 12, "-1.7014118346e+38"},
      {1e30L, false, 12, "1e+30"},
      {0.1L, false, 17, "0.1"},
      {static_cast<long double>(static_cast<double>(0.1L)), false, 17, "0.10000000000000001"},
  };
  for (const bool german : {false, true}) {
    // Built only in the second pass and destroyed at its end, so the C rows have already run if
    // the locale is lacking.
    std::optional<GermanNumbers> locale;
    if (german) {
      locale.emplace();
      if (!locale->WhyNot().empty()) GTEST_SKIP() << locale->WhyNot();
    }
    for (const FormattedCase& c : cases) {
      const std::string text = c.fixed ? FixedNumberText(c.value, c.digits) : GeneralNumberText(c.value, c.digits);
      EXPECT_EQ(text, c.text) << (german ? "de_DE " : "C ") << static_cast<double>(c.value);
    }
  }
}

TEST(NumberText, GivesEveryDigitOfAHugeFixedNumber) {
  const std::string text = FixedNumberText(1e300L, 2);
  // 301 digits, the point and 2 decimals make 304. The middle is not compared because 1e300 has no
  // exact binary value.
  EXPECT_EQ(text.size(), 304u);
  EXPECT_EQ(text.substr(0, 3), "100");
  EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

}  // namespace
}  // namespace sorvenna
