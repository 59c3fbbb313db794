#pragma once

#include <vector>

#include "display/chart_geometry.h"
#include "display/chart_scale.h"
#include "display/raster.h"
#include "engine/schedule.h"

namespace sorvenna {

// The chart brought down to the pixel grid before anything is painted.
// Every cycle draws the same picture, moved to its own x0: first the black
// cycle-start line, then the blue traces of the four lanes, each made only of
// level and upright strokes. So a cycle needs painting only if no later cycle
// starts at the same x0, and its traces come down to a few merged runs.
struct ChartReduction {
  // The x0 of the cycles that still show, each once, in the order they paint.
  std::vector<int> CycleStarts;
  // The cycle-start line and the traces as seen from x0, one pixel thick,
  // cut to the clip's rows; runs of one lane that touch are merged.
  std::vector<PixelRect> CycleLine;
  std::vector<PixelRect> Traces;
};

// Pure: what DrawChart paints for the method under the given clip.
ChartReduction ReduceChart(const ChartGeometry& geometry, const Schedule& schedule, const ChartScale& scale,
                           const PixelRect& clip);

}  // namespace sorvenna
