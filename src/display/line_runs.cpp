/*
 * Turns a line into clipped runs by arithmetic instead of stepping through its pixels. The
 * constructor picks the major axis and cuts the line to the window as ranges of steps and minor
 * offsets, both counted from the start point. Next then takes one minor offset per call and asks
 * FirstStepOfMinor where its run starts and ends.
 */
#include "display/line_runs.h"

#include <algorithm>

namespace sorvenna {

namespace {

// Lengths reach 2^32 - 1, so twice the product of two overflows 64 bits.
__extension__ typedef __int128 Wide;

std::int64_t Magnitude(std::int64_t value) { return value < 0 ? -value : value; }
int SignOf(std::int64_t value) { return value < 0 ? -1 : 1; }

// The offsets o >= 0 for which start + sign * o lies in [low, high).
struct OffsetRange {
  std::int64_t first, end;
};
// Going down, start 5 with [0, 4) gives offsets 2 to 5, so end is 6.
OffsetRange OffsetsInside(std::int64_t start, int sign, std::int64_t low, std::int64_t high) {
  if (sign > 0) return {low - start, high - start};
  return {start - high + 1, start - low + 1};
}

}  // namespace

LineRuns::LineRuns(int x0, int y0, int x1, int y1, const PixelRect& window) {
  const std::int64_t dx = std::int64_t{x1} - x0;
  const std::int64_t dy = std::int64_t{y1} - y0;
  across_ = Magnitude(dx) >= Magnitude(dy);
  majorStart_ = across_ ? x0 : y0;
  minorStart_ = across_ ? y0 : x0;
  majorSign_ = SignOf(across_ ? dx : dy);
  minorSign_ = SignOf(across_ ? dy : dx);
  majorLength_ = Magnitude(across_ ? dx : dy);
  minorLength_ = Magnitude(across_ ? dy : dx);
  if (majorLength_ == 0) return;  // nothing to hand out: end stays at 0

  const OffsetRange steps = across_ ? OffsetsInside(majorStart_, majorSign_, window.left, window.right)
                                    : OffsetsInside(majorStart_, majorSign_, window.top, window.bottom);
  firstStep_ = std::max<std::int64_t>(steps.first, 0);
  endStep_ = std::min(steps.end, majorLength_);
  // Both minor bounds are still 0 here, so Next returns false at once.
  if (firstStep_ >= endStep_) return;

  const OffsetRange minors = across_ ? OffsetsInside(minorStart_, minorSign_, window.top, window.bottom)
                                     : OffsetsInside(minorStart_, minorSign_, window.left, window.right);
  // Cut by the window and by the steps left; a line passing beside the window ends up with an
  // empty range.
  nextMinor_ = std::max(minors.first, MinorOfStep(firstStep_));
  endMinor_ = std::min(minors.end, MinorOfStep(endStep_ - 1) + 1);
}

std::int64_t LineRuns::MinorOfStep(std::int64_t step) const {
  if (minorLength_ == 0) return 0;  // level or upright: no division needed
  const Wide numerator = Wide{2} * step * minorLength_ + majorLength_ - 1;
  return static_cast<std::int64_t>(numerator / (Wide{2} * majorLength_));
}

// Inverse of MinorOfStep, rounded up: with lengths 4 and 2, offset 1 starts at step 2, since step
// 1 lies at exactly one half and stays at 0.
std::int64_t LineRuns::FirstStepOfMinor(std::int64_t minor) const {
  if (minor <= 0) return 0;
  // Makes a level line one run and avoids dividing by zero.
  if (minorLength_ == 0) return majorLength_;
  const Wide numerator = Wide{2} * minor * majorLength_ - majorLength_ + 1;
  const Wide divisor = Wide{2} * minorLength_;
  return static_cast<std::int64_t>(std::min<Wide>((numerator + divisor - 1) / divisor, majorLength_));
}

bool LineRuns::Next(PixelRect& run) {
  if (nextMinor_ >= endMinor_) return false;
  const std::int64_t minor = nextMinor_++;
  const std::int64_t first = std::max(FirstStepOfMinor(minor), firstStep_);
  const std::int64_t end = std::min(FirstStepOfMinor(minor + 1), endStep_);
  // Walking backwards swaps the ends: start 5, steps [0, 2) cover 4 and 5, so [4, 6).
  const std::int64_t low = majorSign_ > 0 ? majorStart_ + first : majorStart_ - end + 1;
  const std::int64_t high = majorSign_ > 0 ? majorStart_ + end : majorStart_ - first + 1;
  const std::int64_t at = minorStart_ + minorSign_ * minor;
  // Everything here was cut to the window, so it fits the window's ints.
  const int lo = static_cast<int>(low), hi = static_cast<int>(high), pos = static_cast<int>(at);
  run = across_ ? PixelRect{lo, pos, hi, pos + 1} : PixelRect{pos, lo, pos + 1, hi};
  return true;
}

}  // namespace sorvenna
