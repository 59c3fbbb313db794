// Any bytes become a method: 6 bytes of cycle time as stored, 2 bytes of
// cycle count (little-endian), then the four valve texts separated by '|',
// each cut to its 101-byte field (a text filling the field keeps no NUL).
// Whatever the method, the compiled table must keep its shape, and within
// the cycle it must be what the plain model of the tests makes of the method:
// every held instant one valve's running sum or the cycle end, every mask
// bit set exactly where that valve is on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/schedule.h"
#include "support/schedule_model.h"
#include "target_support.h"

namespace {

using sorvenna::Float48;
using sorvenna::kEventEntries;
using sorvenna::Schedule;
using sorvenna::TMethod;
using sorvenna::fuzz::Require;

constexpr std::uint8_t kSeparator = '|';

// Reads up to `count` bytes into `out`, leaving the rest of `out` as it was.
void Take(const std::uint8_t*& data, std::size_t& size, std::uint8_t* out, std::size_t count) {
  const std::size_t n = std::min(count, size);
  std::copy(data, data + n, out);
  data += n;
  size -= n;
}

TMethod MethodFromBytes(const std::uint8_t* data, std::size_t size) {
  TMethod method;
  std::array<std::uint8_t, 6> cycleTime{};
  Take(data, size, cycleTime.data(), cycleTime.size());
  method.CycleTime = Float48::FromBytes(cycleTime);
  Take(data, size, method.CycleCount.bytes.data(), method.CycleCount.bytes.size());
  for (auto& field : method.ValveTimes) {
    const std::uint8_t* end = std::find(data, data + size, kSeparator);
    const auto length = std::min(static_cast<std::size_t>(end - data), field.bytes.size());
    std::transform(data, data + length, field.bytes.begin(), [](std::uint8_t b) { return static_cast<char>(b); });
    const std::size_t consumed = static_cast<std::size_t>(end - data) + (end == data + size ? 0 : 1);
    data += consumed;
    size -= consumed;
  }
  return method;
}

// Index of the 0.0 that ends the list of held instants.
std::size_t EndOfList(const Schedule& s) {
  std::size_t end = 1;
  while (end < kEventEntries && !s.EventTimes[end].IsZero()) ++end;
  return end;
}

void CheckShape(const TMethod& method, const Schedule& s) {
  Require(s.EventTimes[0].IsZero(), "the table starts at 0");
  Require(s.EventTimes[kEventEntries - 1].IsZero() && s.EventStates[kEventEntries - 1] == 0, "end marker");
  for (const std::uint8_t mask : s.EventStates) Require((mask & 0xF0) == 0, "masks of four valves");

  // From `tail` on every time is 0.0 and every mask 0.
  const long double cycleTime = method.CycleTime.Value();
  std::size_t tail = 2;
  if (cycleTime > 0.0L) {
    tail = EndOfList(s);
    int cycleEnds = 0;
    for (std::size_t i = 1; i < tail; ++i) {
      Require(s.EventTimes[i].Value() > s.EventTimes[i - 1].Value(), "instants rise");
      if (s.EventTimes[i] == method.CycleTime) ++cycleEnds;
    }
    Require(cycleEnds == 1, "one cycle end");
  } else {
    Require(s.EventTimes[1] == method.CycleTime && s.EventStates[0] == 0 && s.EventStates[1] == 0,
            "no cycle: cycle start and end only, valves off");
  }
  for (std::size_t i = tail; i < kEventEntries; ++i) {
    Require(s.EventTimes[i].IsZero() && s.EventStates[i] == 0, "nothing after the list");
  }
  if (cycleTime <= 0.0L || method.CycleCount.Get() < 1) Require(s.PixelsPerSecond.IsZero(), "no scale");
}

// What a run applies (the entries up to the cycle end) against the model.
// Past the cycle end a full table may keep entries whose masks no run uses.
void CheckAgainstModel(const TMethod& method, const Schedule& s) {
  const long double cycleTime = method.CycleTime.Value();
  if (!(cycleTime > 0.0L)) return;
  const sorvenna::ScheduleModel model = sorvenna::ScheduleModelOf(method);
  const std::size_t end = EndOfList(s);
  for (std::size_t i = 1; i < end; ++i) {
    Require(model.instants.count(s.EventTimes[i].Value()) == 1, "a held instant is a running sum or the cycle end");
  }
  for (std::size_t i = 0; i < end && s.EventTimes[i].Value() <= cycleTime; ++i) {
    Require(s.EventStates[i] == model.MaskAt(s.EventTimes[i].Value()), "a mask bit off its valve's on-phases");
  }
  const auto withinCycle =
      static_cast<std::size_t>(std::distance(model.instants.begin(), model.instants.upper_bound(cycleTime)));
  if (withinCycle > kEventEntries - 2) return;
  // Whatever was given up lay past the cycle end: the cycle itself is exact.
  auto expected = model.instants.begin();
  for (std::size_t i = 1; i <= withinCycle; ++i, ++expected) {
    Require(s.EventTimes[i].Value() == *expected, "every instant of the cycle held");
  }
  if (model.instants.size() <= kEventEntries - 2) Require(end == model.instants.size() + 1, "every instant held");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TMethod method = MethodFromBytes(data, size);
  const Schedule schedule = sorvenna::CompileSchedule(method, 20, 980);
  CheckShape(method, schedule);
  CheckAgainstModel(method, schedule);
  return 0;
}
