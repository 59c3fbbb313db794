#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace sorvenna {

// Words as a test name of letters, digits and '_': "create refused" and
// "last method above 9" become "CreateRefused" and "LastMethodAbove9", a
// '.' between digits '_' ("0_053"), a leading '-' "Minus".
inline std::string TestNameOf(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto c = static_cast<unsigned char>(words[i]);
    if (std::isalnum(c) != 0) {
      name += wordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      wordStart = false;
    } else if (c == '-' && name.empty()) {
      name += "Minus";
    } else if (c == '.' && !name.empty() && std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
      name += '_';
    } else {
      wordStart = true;
    }
  }
  return name;
}

// "Address0x220": a port or address as a test name.
inline std::string HexTestName(std::string_view prefix, unsigned value) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%03X", value);
  return std::string(prefix) + hex;
}

// The name generator of a parameterised suite whose cases carry their own
// `name`, so that ctest and the test output name the case instead of
// printing its bytes.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestNameOf(info.param.name);
  }
};

}  // namespace sorvenna
