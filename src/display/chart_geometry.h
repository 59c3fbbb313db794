#pragma once

#include <cstdint>

#include "display/raster.h"

namespace sorvenna {

inline constexpr int kLaneCount = 4;

// Where the timing chart lies in the client area, fixed once from the screen
// size when the main window is built.
struct ChartGeometry {
  PixelRect ChartRect;
  std::int16_t LaneBase = 0, LaneStep = 0, LaneHeight = 0, CursorTop = 0, CursorBottom = 0;

  static ChartGeometry FromScreen(int screenWidth, int screenHeight);

  // The y of lane v's base line.
  int Baseline(int lane) const { return LaneBase + lane * LaneStep; }
};

}  // namespace sorvenna
