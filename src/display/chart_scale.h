#pragma once

#include <array>
#include <cstdint>

#include "display/chart_geometry.h"
#include "engine/schedule.h"
#include "store/settings_record.h"

namespace sorvenna {

// The chart's positions on the pixel grid, worked out once per drawing and
// shared by every way of drawing it, so that they all place the same pixels.
// Real products are formed in long double from the stored values and made
// whole halves to even (rint in the default rounding mode: the same result
// as nearbyint, without saving the floating-point state at every call, which
// would cost more than the products). A position further out than kFarPixel is held there:
// that is far outside any screen, and the sums of two positions stay well
// inside int.
class ChartScale {
 public:
  static constexpr int kFarPixel = 1 << 29;

  ChartScale(const ChartGeometry& geometry, const Schedule& schedule, const TMethod& method);

  // The cycles drawn: none when the method's count is below 1.
  int CycleCount() const { return cycleCount_; }
  // The cycle-end entry: entries 0 .. CycleEnd() - 1 are drawn, each reaching
  // to the instant of the entry after it.
  int CycleEnd() const { return cycleEnd_; }
  // x0 of cycle c: the chart's left edge plus the cycle's start on the grid.
  int CycleStart(int cycle) const;
  // How far right of x0 the instant of entry i lies, the same in every cycle.
  int EventOffset(int entry) const { return offsets_[static_cast<std::size_t>(entry)]; }
  // The last cycle from `first` on that starts where `first` does. Cycle
  // starts never fall as the cycle index grows when the cycle's width is
  // positive, never rise when it is negative: each step of the sum is a
  // rounded product or a rounding, and rounding keeps order. So the cycles
  // with one x0 form one unbroken range.
  // `x0` is CycleStart(first), which the caller has at hand; `nextStart`
  // becomes CycleStart(last + 1) when there is a cycle after the last, which
  // the search has mostly worked out already.
  int LastCycleStartingAt(int first, int x0, int& nextStart) const;

 private:
  int GuessLastCycleAt(int x0) const;
  int QuickCycleStart(int cycle) const;

  int left_;
  long double pixelsPerSecond_;
  long double cycleTime_;
  double cycleWidth_;      // for the quick start and the guess, which are always checked
  double cyclesPerPixel_;  // for the guess only
  int cycleCount_;
  int cycleEnd_;
  std::array<int, kEventEntries> offsets_{};
};

// The first entry from 1 on whose instant equals the cycle time, or 99.
int CycleEndIndex(const Schedule& schedule, const Float48& cycleTime);

}  // namespace sorvenna
