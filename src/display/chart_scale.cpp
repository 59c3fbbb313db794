#include "display/chart_scale.h"

#include <algorithm>
#include <cmath>

namespace sorvenna {

namespace {

constexpr int kLastSearchedEntry = 99;

int HeldPixel(long double value) {
  // Held before the cast, because converting a long double outside int's range is undefined.
  const long double whole = std::rint(value);
  const auto far = static_cast<long double>(ChartScale::kFarPixel);
  return static_cast<int>(std::clamp(whole, -far, far));
}

int HeldSum(int a, int b) {
  return static_cast<int>(
      std::clamp<long long>(static_cast<long long>(a) + b, -2LL * ChartScale::kFarPixel, 2LL * ChartScale::kFarPixel));
}

}  // namespace

int CycleEndIndex(const Schedule& schedule, const Float48& cycleTime) {
  // Entry 99 is returned without being compared, so 99 stands for a match there or for none at
  // all.
  int entry = 1;
  while (entry < kLastSearchedEntry && !(schedule.EventTimes[static_cast<std::size_t>(entry)] == cycleTime)) ++entry;
  return entry;
}

ChartScale::ChartScale(const ChartGeometry& geometry, const Schedule& schedule, const TMethod& method)
    : left_(geometry.ChartRect.left),
      pixelsPerSecond_(schedule.PixelsPerSecond.Value()),
      cycleTime_(method.CycleTime.Value()),
      cycleCount_(std::max<int>(method.CycleCount.Get(), 0)),
      cycleEnd_(CycleEndIndex(schedule, method.CycleTime)) {
  cycleWidth_ = static_cast<double>(pixelsPerSecond_ * cycleTime_);
  cyclesPerPixel_ = cycleWidth_ != 0.0 ? 1.0 / cycleWidth_ : 0.0;
  for (int entry = 0; entry <= cycleEnd_; ++entry) {
    offsets_[static_cast<std::size_t>(entry)] =
        HeldPixel(pixelsPerSecond_ * schedule.EventTimes[static_cast<std::size_t>(entry)].Value());
  }
}

int ChartScale::CycleStart(int cycle) const {
  return HeldSum(left_, HeldPixel((static_cast<long double>(cycle) * pixelsPerSecond_) * cycleTime_));
}

// CycleStart in double, which costs a fraction of the long double product
// and rounding, and gives the same pixel unless the real start lies within
// a hair of halfway between two: the double product differs from the long
// double one by less than |start| * 2^-51 (two roundings to double, three in
// long double), so beyond twice that from a half, and a little more for
// widths too small for a double's full precision, both round to the same
// whole. Near a half, and far out where positions are held, the long double
// decides.
int ChartScale::QuickCycleStart(int cycle) const {
  constexpr double kQuickLimit = 1 << 28;  // inside kFarPixel with room for the chart's left edge
  const double start = static_cast<double>(cycle) * cycleWidth_;
  if (!(std::abs(start) < kQuickLimit)) return CycleStart(cycle);
  const double margin = std::abs(start) * 0x1p-50 + 0x1p-40;
  auto whole = static_cast<long long>(start);                  // towards zero, then to the nearest
  const double fraction = start - static_cast<double>(whole);  // exact, as is the difference below
  if (fraction > 0.5) ++whole;
  if (fraction < -0.5) --whole;
  const double fromWhole = start - static_cast<double>(whole);
  if (std::abs(fromWhole) >= 0.5 - margin) return CycleStart(cycle);
  return left_ + static_cast<int>(whole);
}

// Where the real start of the cycles passes half a pixel beyond x0: mostly
// right, and never trusted without a look, so it is worked out in double and
// with a multiplication, which cost a fraction of the long double division
// and rounding.
int ChartScale::GuessLastCycleAt(int x0) const {
  if (cycleWidth_ == 0.0 || !std::isfinite(cycleWidth_)) return cycleCount_ - 1;
  const double half = cycleWidth_ > 0.0 ? 0.5 : -0.5;
  // Cycle `cycles` starts there; the one before it is the guess.
  const double cycles = (static_cast<double>(x0) - static_cast<double>(left_) + half) * cyclesPerPixel_;
  if (!(cycles > 0.0)) return 0;  // below the first cycle, or not a number
  if (!(cycles < static_cast<double>(cycleCount_))) return cycleCount_ - 1;
  const int whole = static_cast<int>(cycles);
  return static_cast<double>(whole) == cycles ? whole - 1 : whole;
}

int ChartScale::LastCycleStartingAt(int first, int x0, int& nextStart) const {
  const int guess = GuessLastCycleAt(x0);
  const auto endsAt = [&](int cycle) {
    if (cycle + 1 == cycleCount_) return true;
    nextStart = QuickCycleStart(cycle + 1);
    return nextStart != x0;
  };
  if (guess >= first && (guess == first || QuickCycleStart(guess) == x0) && endsAt(guess)) return guess;

  // A galloping search from `first`, then halving.
  int low = first, step = 1;
  while (low + step < cycleCount_ && QuickCycleStart(low + step) == x0) {
    low += step;
    step *= 2;
  }
  int high = std::min(low + step, cycleCount_);
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    (QuickCycleStart(middle) == x0 ? low : high) = middle;
  }
  if (low + 1 < cycleCount_) nextStart = QuickCycleStart(low + 1);
  return low;
}

}  // namespace sorvenna
