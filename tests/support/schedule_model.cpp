/*
 * Turns each valve's phase list into running sums of its tokens, then derives masks and the merged
 * set of instants from those sums.
 */
#include "support/schedule_model.h"

#include <algorithm>
#include <string>

#include "store/float48.h"
#include "store/number_text.h"

namespace sorvenna {

namespace {
constexpr std::size_t kPhaseListChars = 100;
constexpr std::size_t kTokenChars = 20;
}  // namespace

bool ValveModel::IsOnAt(long double t) const {
  long double previous = 0.0L;
  for (std::size_t i = 0; i < instants.size(); ++i) {
    // Counting from 0, the phases with odd index are on. The instants 2, 5, 9 give on from 2 up to
    // 5, and off from 5 onwards.
    if (i % 2 == 1 && previous <= t && t < instants[i]) return true;
    previous = instants[i];
  }
  return false;
}

ValveModel ValveModelOf(std::string_view phaseList) {
  std::string text;
  // The length limit is applied before spaces are dropped, so spaces use up part of it.
  for (const char c : phaseList.substr(0, kPhaseListChars)) {
    if (c != ' ') text.push_back(c);
  }
  ValveModel valve;
  if (text.empty()) return valve;
  long double previous = 0.0L;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const auto parsed =
        ParseRealNumber(std::string_view(text).substr(start, std::min<std::size_t>(comma - start, kTokenChars)));
    // A token that does not parse or is not positive adds nothing but still takes a place, so on
    // and off keep alternating: "2,0,3" gives 2, 2, 5.
    const long double value = parsed && *parsed > 0.0L ? RoundToFloat48(*parsed).value_or(0.0L) : 0.0L;
    previous = RoundToFloat48(previous + value).value_or(previous);
    valve.instants.push_back(previous);
    // The last token ends at the end of the text, so a trailing comma yields one more, empty
    // token.
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return valve;
}

int ScheduleModel::MaskAt(long double t) const {
  int mask = 0;
  // Valve v sets bit v: valves 0 and 2 on give mask 5.
  for (std::size_t v = 0; v < valves.size(); ++v) mask |= valves[v].IsOnAt(t) ? 1 << v : 0;
  return mask;
}

ScheduleModel ScheduleModelOf(const TMethod& method) {
  ScheduleModel model;
  model.instants.insert(method.CycleTime.Value());
  for (std::size_t v = 0; v < model.valves.size(); ++v) {
    model.valves[v] = ValveModelOf(method.ValveTimes[v].View());
    for (const long double t : model.valves[v].instants) {
      if (t > 0.0L) model.instants.insert(t);
    }
  }
  return model;
}

}  // namespace sorvenna
