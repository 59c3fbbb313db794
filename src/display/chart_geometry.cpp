/*
 * Derives the chart's layout from the screen size, each measure from the one before: the margins
 * give the height, the height the lane step, the step the lane height.
 */
#include "display/chart_geometry.h"

#include <cmath>

namespace sorvenna {

namespace {

// Halves to even, as every real position on the screen is made whole.
std::int16_t NearestPixel(long double value) { return static_cast<std::int16_t>(std::nearbyint(value)); }

}  // namespace

ChartGeometry ChartGeometry::FromScreen(int screenWidth, int screenHeight) {
  ChartGeometry geometry;
  geometry.ChartRect = {35, 280, static_cast<std::int16_t>(screenWidth - 10),
                        static_cast<std::int16_t>(screenHeight - 60)};
  const int chartHeight = geometry.ChartRect.bottom - geometry.ChartRect.top;
  geometry.LaneStep = NearestPixel(static_cast<long double>(chartHeight) / 4.3L);
  geometry.LaneHeight = NearestPixel(static_cast<long double>(geometry.LaneStep) * 0.6L);
  geometry.LaneBase = static_cast<std::int16_t>(geometry.ChartRect.top + geometry.LaneStep);
  geometry.CursorTop = 281;
  geometry.CursorBottom = static_cast<std::int16_t>(screenHeight - 61);
  return geometry;
}

}  // namespace sorvenna
