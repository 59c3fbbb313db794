// Any bytes become a method: 6 bytes of cycle time as stored, 2 bytes of
// cycle count (little-endian), then the four valve texts separated by '|',
// each cut to its 101-byte field (a text filling the field keeps no NUL).
// Whatever the method, the compiled table must keep its shape.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/schedule.h"

namespace {

using sorvenna::Float48;
using sorvenna::kEventEntries;
using sorvenna::Schedule;
using sorvenna::TMethod;

constexpr std::uint8_t kSeparator = '|';

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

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

void CheckShape(const TMethod& method, const Schedule& s) {
  Require(s.EventTimes[0].IsZero());
  Require(s.EventTimes[kEventEntries - 1].IsZero() && s.EventStates[kEventEntries - 1] == 0);
  for (const std::uint8_t mask : s.EventStates) Require((mask & 0xF0) == 0);

  // From `tail` on every time is 0.0 and every mask 0.
  const long double cycleTime = method.CycleTime.Value();
  std::size_t tail = 1;
  if (cycleTime > 0.0L) {
    int cycleEnds = 0;
    for (; !s.EventTimes[tail].IsZero(); ++tail) {
      Require(s.EventTimes[tail].Value() > s.EventTimes[tail - 1].Value());
      if (s.EventTimes[tail] == method.CycleTime) ++cycleEnds;
    }
    Require(cycleEnds == 1);
  } else {
    Require(s.EventTimes[1] == method.CycleTime && s.EventStates[0] == 0 && s.EventStates[1] == 0);
    tail = 2;
  }
  for (std::size_t i = tail; i < kEventEntries; ++i) {
    Require(s.EventTimes[i].IsZero() && s.EventStates[i] == 0);
  }
  if (cycleTime <= 0.0L || method.CycleCount.Get() < 1) Require(s.PixelsPerSecond.IsZero());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TMethod method = MethodFromBytes(data, size);
  CheckShape(method, sorvenna::CompileSchedule(method, 20, 980));
  return 0;
}
