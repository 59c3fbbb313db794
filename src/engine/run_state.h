#pragma once

#include <cstdint>

#include "store/settings_record.h"

namespace sorvenna {

// The Work menu's command numbers double as the run states.
enum RunStateCode : std::int16_t {
  kNoState = 0,
  kRunState = 101,
  kStopState = 102,
  kPauseState = 103,
  kCleanState = 104,
};

// The method's mask that a state holds on the valves: Stop, Pause or Clean.
// A run switches the valves itself and no state yet holds none: nullptr.
constexpr std::uint8_t TMethod::*HeldMask(RunStateCode state) {
  switch (state) {
    case kStopState: return &TMethod::StopValves;
    case kPauseState: return &TMethod::PauseValves;
    case kCleanState: return &TMethod::CleanValves;
    default: return nullptr;
  }
}

}  // namespace sorvenna
