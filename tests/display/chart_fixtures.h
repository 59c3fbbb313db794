#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/schedule.h"
#include "store/float48.h"
#include "store/settings_record.h"

namespace sorvenna::testing {

inline Float48 F48(long double value) { return Float48::TryEncode(value).value(); }

struct Event {
  long double time;
  std::uint8_t mask;
};

// An event table written out entry by entry, as the compiler would leave it
// (or, for the odd cases, as it never would).
inline Schedule MakeSchedule(std::initializer_list<Event> events, long double pixelsPerSecond,
                             long double totalTime = 0.0L) {
  Schedule schedule;
  schedule.TotalTime = F48(totalTime);
  schedule.PixelsPerSecond = F48(pixelsPerSecond);
  std::size_t entry = 0;
  for (const Event& event : events) {
    schedule.EventTimes[entry] = F48(event.time);
    schedule.EventStates[entry] = event.mask;
    ++entry;
  }
  return schedule;
}

inline TMethod MakeMethod(long double cycleTime, std::int16_t cycleCount) {
  TMethod method;
  method.CycleTime = F48(cycleTime);
  method.CycleCount.Set(cycleCount);
  return method;
}

// The method made when there is no settings file: valve 1 "1,5", 20 s, 3 cycles.
inline Schedule DefaultSchedule(int chartWidth) {
  return MakeSchedule({{0, 0}, {1, 1}, {6, 0}, {20, 0}},
                      Float48::TryEncode(static_cast<long double>(chartWidth) / 60.0L)->Value(), 60);
}
inline TMethod DefaultMethod() { return MakeMethod(20, 3); }

}  // namespace sorvenna::testing
