#pragma once

#include <vector>

#include "display/chart_geometry.h"
#include "display/chart_scale.h"
#include "display/raster.h"
#include "engine/schedule.h"

namespace sorvenna {

// The chart's cycles brought down to the pixel grid before anything is
// painted. Every cycle draws the same picture moved to its own x0: first the
// black cycle-start line over every row of the clip, then the blue traces of
// the four lanes, made only of level and upright strokes. So
//  - of the cycles that share an x0 only the last one matters, and the
//    painting order of the pictures is the order of those last cycles;
//  - a blue pixel stays blue unless a cycle later in that order starts in
//    its column, whose line then covers it;
//  - what is left is black where some cycle starts and, over it, the blue
//    that nothing later covers, and both can be painted in any order, as
//    whole rectangles merged across neighbouring columns and cycles.
struct ChartReduction {
  // The x0 of the cycles whose picture reaches the clip, each once, in the
  // order they paint.
  std::vector<int> CycleStarts;
  // Black, painted first: the cycle-start lines.
  std::vector<PixelRect> Outline;
  // Blue, painted over them: the traces as far as they stay in sight.
  std::vector<PixelRect> Traces;
};

// Pure: what DrawChart paints after the chart's frame, under the clip (which
// is taken inside the chart's rectangle, as the drawing's own clip is).
ChartReduction ReduceChart(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                           const PixelRect& clip);

}  // namespace sorvenna
