#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "store/float48.h"
#include "store/settings_record.h"

namespace sorvenna {

inline constexpr std::size_t kEventEntries = 101;

// The compiled form of the current method: the switching instants of one
// cycle with the valve mask in force from each, and the chart's scale.
struct Schedule {
  Float48 TotalTime;
  Float48 PixelsPerSecond;
  std::array<Float48, kEventEntries> EventTimes{};
  std::array<std::uint8_t, kEventEntries> EventStates{};
};

// Pure: the table and scale of a method for a chart between the two edges.
Schedule CompileSchedule(const TMethod& method, std::int16_t chartLeft, std::int16_t chartRight);

}  // namespace sorvenna
