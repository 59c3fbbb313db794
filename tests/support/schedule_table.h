#pragma once

// Event tables written out entry by entry, as the compiler would leave them
// (or, for the odd cases, as it never would), for the tests of what reads a
// compiled schedule.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/schedule.h"
#include "store/float48.h"

namespace sorvenna::test_support {

inline Float48 F48(long double value) { return Float48::TryEncode(value).value(); }

struct ScheduleEntry {
  long double time;
  std::uint8_t mask;
};

inline Schedule MakeSchedule(std::initializer_list<ScheduleEntry> entries, long double pixelsPerSecond,
                             long double totalTime = 0.0L) {
  Schedule schedule;
  schedule.TotalTime = F48(totalTime);
  schedule.PixelsPerSecond = F48(pixelsPerSecond);
  std::size_t index = 0;
  for (const ScheduleEntry& entry : entries) {
    schedule.EventTimes[index] = F48(entry.time);
    schedule.EventStates[index] = entry.mask;
    ++index;
  }
  return schedule;
}

}  // namespace sorvenna::test_support
