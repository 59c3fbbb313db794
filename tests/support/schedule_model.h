#pragma once

// A plain model of the event table, written apart from the compiler: each
// valve's switching instants as the running sums of its tokens, all instants
// merged by sorting, and each mask read off the valves' on phases. The
// compiler's tests and its fuzz target both hold the table against it.

#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "store/settings_record.h"

namespace sorvenna {

struct ValveModel {
  std::vector<long double> instants;  // the instant after each token
  // On from the end of every odd token up to, not including, the next instant.
  bool IsOnAt(long double t) const;
};

ValveModel ValveModelOf(std::string_view phaseList);

struct ScheduleModel {
  std::array<ValveModel, 4> valves;
  std::set<long double> instants;  // every positive instant of any valve, and the cycle end
  int MaskAt(long double t) const;
};

ScheduleModel ScheduleModelOf(const TMethod& method);

}  // namespace sorvenna
