#pragma once

#include <gtest/gtest.h>

#include <string>

namespace sorvenna {

// The name generator of a parameterised suite whose cases carry their own
// `name` (letters, digits and '_'), so that ctest and its output name the
// case instead of printing its bytes.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace sorvenna
