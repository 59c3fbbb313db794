#pragma once

#include <cstdint>

#include "display/raster.h"

namespace sorvenna {

// The pixels of one LineTo, handed out as runs one pixel thick: a line that
// runs mostly across gives one horizontal run per row, a steep one a vertical
// run per column. The end point is not part of the line, a zero-length line
// has no pixels. Pixel k along the major axis sits at minor offset
// round(k * minor / major) with halves rounded back towards the start point,
// which is what the integer Bresenham stepping gives. Only the pixels inside
// `window` are handed out, and the work done follows what lies inside the
// window, so coordinates may lie anywhere in the int range.
class LineRuns {
 public:
  LineRuns(int x0, int y0, int x1, int y1, const PixelRect& window);

  // The next run inside the window, from the start of the line on.
  bool Next(PixelRect& run);

 private:
  std::int64_t FirstStepOfMinor(std::int64_t minor) const;
  std::int64_t MinorOfStep(std::int64_t step) const;

  bool across_ = true;  // x is the major axis
  std::int64_t majorStart_ = 0, minorStart_ = 0;
  int majorSign_ = 1, minorSign_ = 1;
  std::int64_t majorLength_ = 0, minorLength_ = 0;
  std::int64_t firstStep_ = 0, endStep_ = 0;   // steps inside the window's major range
  std::int64_t nextMinor_ = 0, endMinor_ = 0;  // minor offsets still to hand out
};

}  // namespace sorvenna
