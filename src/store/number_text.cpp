#include "store/number_text.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace sorvenna {

namespace {

constexpr std::int64_t kMagnitudeLimit = std::int64_t{1} << 31;  // -2^31 is the one value this large

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digit's value in the base, or -1 when it is not a digit of that base.
int DigitValue(char c, int base) {
  if (IsDigit(c)) return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t SkipBlanks(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// Moves past an optional sign; tells whether it was a minus.
bool SkipSign(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return text[pos++] == '-';
  return false;
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// The typed decimal point is always '.', whatever locale the desktop set.
locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
  return classic;
}

// std::to_chars never looks at the locale. A long double's fixed form can
// run to thousands of digits; the text grows until it fits.
template <class... Form>
std::string CharsOf(long double value, Form... form) {
  std::string text(64, '\0');
  for (;;) {
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, form...);
    if (error == std::errc{}) {
      text.resize(static_cast<std::size_t>(end - text.data()));
      return text;
    }
    text.resize(text.size() * 4);
  }
}

}  // namespace

std::string FixedNumberText(long double value, int decimals) {
  return CharsOf(value, std::chars_format::fixed, decimals);
}

std::string GeneralNumberText(long double value, int significant) {
  return CharsOf(value, std::chars_format::general, significant);
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::size_t pos = SkipBlanks(text);
  const bool negative = SkipSign(text, pos);
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  }
  if (pos == text.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > kMagnitudeLimit) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<long double> ParseRealNumber(std::string_view text) {
  std::size_t pos = SkipBlanks(text);
  const std::size_t numberStart = pos;
  SkipSign(text, pos);

  const std::size_t integerEnd = SkipDigits(text, pos);
  std::size_t mantissaEnd = integerEnd;
  bool hasDigits = integerEnd > pos;
  if (mantissaEnd < text.size() && text[mantissaEnd] == '.') {
    const std::size_t fractionEnd = SkipDigits(text, mantissaEnd + 1);
    hasDigits = hasDigits || fractionEnd > mantissaEnd + 1;
    mantissaEnd = fractionEnd;
  }
  if (!hasDigits) return std::nullopt;

  pos = mantissaEnd;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    ++pos;
    SkipSign(text, pos);
    const std::size_t exponentEnd = SkipDigits(text, pos);
    if (exponentEnd == pos) return std::nullopt;
    pos = exponentEnd;
  }
  if (pos != text.size()) return std::nullopt;

  // The text is now known to be a plain decimal number, which strtold reads
  // in full and rounds to the nearest long double.
  const std::string number(text.substr(numberStart));
  return strtold_l(number.c_str(), nullptr, ClassicLocale());
}

}  // namespace sorvenna
