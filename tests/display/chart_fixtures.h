/*
 * Builds the schedules and methods the chart tests draw from plain times, masks and scales.
 */
#pragma once

#include <cstdint>

#include "engine/schedule.h"
#include "store/float48.h"
#include "store/settings_record.h"
#include "support/schedule_table.h"

namespace sorvenna::testing {

using test_support::F48;
using test_support::MakeSchedule;

inline TMethod MakeMethod(long double cycleTime, std::int16_t cycleCount) {
  TMethod method;
  method.CycleTime = F48(cycleTime);
  method.CycleCount.Set(cycleCount);
  return method;
}

// The method made when there is no settings file: valve 1 "1,5", 20 s, 3 cycles.
inline Schedule DefaultSchedule(int chartWidth) {
  // Each entry pairs a time with a valve mask. Three cycles of 20 s make 60 s, so a 979 pixel
  // chart gets about 16.32 pixels a second.
  return MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}},
                      Float48::TryEncode(static_cast<long double>(chartWidth) / 60.0L)->Value(), 60);
}
inline TMethod DefaultMethod() { return MakeMethod(20, 3); }

}  // namespace sorvenna::testing
