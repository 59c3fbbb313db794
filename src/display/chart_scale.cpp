#include "display/chart_scale.h"

#include <algorithm>
#include <cmath>

namespace sorvenna {

namespace {

constexpr int kLastSearchedEntry = 99;

int HeldPixel(long double value) {
  const long double whole = std::nearbyint(value);
  const auto far = static_cast<long double>(ChartScale::kFarPixel);
  return static_cast<int>(std::clamp(whole, -far, far));
}

int HeldSum(int a, int b) {
  return static_cast<int>(
      std::clamp<long long>(static_cast<long long>(a) + b, -2LL * ChartScale::kFarPixel, 2LL * ChartScale::kFarPixel));
}

}  // namespace

int CycleEndIndex(const Schedule& schedule, const Float48& cycleTime) {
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
  for (int entry = 0; entry <= cycleEnd_; ++entry) {
    offsets_[static_cast<std::size_t>(entry)] =
        HeldPixel(pixelsPerSecond_ * schedule.EventTimes[static_cast<std::size_t>(entry)].Value());
  }
}

int ChartScale::CycleStart(int cycle) const {
  return HeldSum(left_, HeldPixel((static_cast<long double>(cycle) * pixelsPerSecond_) * cycleTime_));
}

}  // namespace sorvenna
