#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvenna {

// The two conversions behind every number the operator types. Both skip
// leading blanks (space characters only), take an optional sign and need the
// number to end the text: a trailing blank or any other character fails.

// Decimal digits, or "$" and hexadecimal digits, within the signed 32-bit range.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// Digits with at most one decimal point (digits may be missing on one side,
// not both) and an optional exponent: E or e, an optional sign, digits. The
// result is the long double nearest to the decimal text, not yet rounded to
// Float48; beyond the long double range it is an infinity.
std::optional<long double> ParseRealNumber(std::string_view text);

// Numbers as the program shows and writes them, with a decimal point
// whatever locale the desktop set: fixed with `decimals` after the point,
// or in the shorter of the fixed and exponent forms with `significant`
// digits (what printf's %.*f and %.*g give in the C locale).
std::string FixedNumberText(long double value, int decimals);
std::string GeneralNumberText(long double value, int significant);

}  // namespace sorvenna
