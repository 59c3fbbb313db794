#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/schedule.h"
#include "store/number_text.h"

namespace sorvenna {

namespace {

// Instants live at indices 1..99; index 100 is never written, so its 0.0
// ends every search of a full table.
constexpr std::size_t kLastInstant = kEventEntries - 2;
constexpr std::size_t kValveTextChars = 100;
constexpr std::size_t kTokenChars = 20;

void ComputeScale(const TMethod& method, std::int16_t chartLeft, std::int16_t chartRight, Schedule& schedule) {
  const long double cycleTime = method.CycleTime.Value();
  schedule.TotalTime = SaturatingFloat48(method.CycleCount.Get() * cycleTime);
  const long double totalTime = schedule.TotalTime.Value();
  // A foreign file may hold a count or a cycle time of 0 or less: such a
  // method has no length to spread over the chart, so it gets no scale.
  if (totalTime <= 0.0L || cycleTime <= 0.0L) {
    schedule.PixelsPerSecond = Float48{};
    return;
  }
  const auto width = static_cast<std::int16_t>(chartRight - chartLeft);
  schedule.PixelsPerSecond = SaturatingFloat48(width / totalTime);
}

std::string WithoutSpaces(std::string_view text) {
  std::string kept;
  for (const char c : text.substr(0, kValveTextChars)) {
    if (c != ' ') kept.push_back(c);
  }
  return kept;
}

// A token that is not a number, is negative or cannot be stored counts as a
// phase of length 0, so the alternation goes on and the instant never falls.
long double TokenValue(std::string_view token) {
  const auto parsed = ParseRealNumber(token.substr(0, kTokenChars));
  if (!parsed || *parsed < 0.0L) return 0.0L;
  return RoundToFloat48(*parsed).value_or(0.0L);
}

// Builds the table in long double, where every entry is a Float48 value
// held exactly, and stores it as Float48 once all valves are in.
class TableBuilder {
 public:
  TableBuilder(Schedule& schedule, long double cycleEnd) : schedule_(schedule), cycleEnd_(cycleEnd) {
    times_[1] = cycleEnd;
  }

  void AddValve(std::string_view text, std::uint8_t bit) {
    const std::string phases = WithoutSpaces(text);
    if (phases.empty()) return;
    long double previous = 0.0L;
    bool onPhase = false;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = phases.find(',', start);
      const std::string_view token = std::string_view(phases).substr(start, comma - start);
      // A sum beyond the range is given up like a phase of length 0.
      const long double instant = RoundToFloat48(previous + TokenValue(token)).value_or(previous);
      if (instant > 0.0L) Insert(instant);
      if (onPhase) Mark(previous, instant, bit);
      onPhase = !onPhase;
      previous = instant;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }

  void Store() {
    for (std::size_t i = 0; i < kEventEntries; ++i) schedule_.EventTimes[i] = *Float48::TryEncode(times_[i]);
  }

 private:
  std::size_t ListEnd() const {
    std::size_t e = 1;
    while (e < kLastInstant && times_[e] != 0.0L) ++e;
    return e;
  }

  // The first index from `from` whose instant is at or after t, or the 0.0
  // that ends the list. For an instant that is held this is its own index;
  // one given up at the capacity limit is taken to the next held instant.
  std::size_t FindAtOrAfter(std::size_t from, long double t) const {
    std::size_t i = from;
    while (i <= kLastInstant && !(i > 0 && times_[i] == 0.0L) && times_[i] < t) ++i;
    return i;
  }

  void Insert(long double t) {
    const std::size_t e = ListEnd();
    const std::size_t k = FindAtOrAfter(1, t);
    if (k <= kLastInstant && times_[k] == t) return;
    // A full table has room only by pushing out its largest instant, which
    // must never be the cycle end; nothing has room after the largest.
    if (times_[kLastInstant] != 0.0L && (k > kLastInstant || times_[kLastInstant] == cycleEnd_)) return;
    if (k == e) {
      times_[k] = t;
      return;
    }
    for (std::size_t u = e; u >= k; --u) {
      times_[u] = times_[u - 1];
      schedule_.EventStates[u] = schedule_.EventStates[u - 1];
    }
    times_[k] = t;
  }

  void Mark(long double from, long double to, std::uint8_t bit) {
    const std::size_t a = FindAtOrAfter(0, from);
    const std::size_t b = FindAtOrAfter(a, to);
    for (std::size_t i = a; i < b; ++i) schedule_.EventStates[i] |= bit;
  }

  Schedule& schedule_;
  const long double cycleEnd_;
  std::array<long double, kEventEntries> times_{};
};

}  // namespace

Schedule CompileSchedule(const TMethod& method, std::int16_t chartLeft, std::int16_t chartRight) {
  Schedule schedule;
  ComputeScale(method, chartLeft, chartRight, schedule);
  schedule.EventTimes[1] = method.CycleTime;
  // Without a positive cycle time no instant lies within a cycle: the table
  // stays at its cycle start and cycle-end entry, every valve off.
  if (method.CycleTime.Value() <= 0.0L) return schedule;
  TableBuilder builder(schedule, method.CycleTime.Value());
  for (std::size_t v = 0; v < method.ValveTimes.size(); ++v) {
    builder.AddValve(method.ValveTimes[v].View(), static_cast<std::uint8_t>(1u << v));
  }
  builder.Store();
  return schedule;
}

}  // namespace sorvenna
