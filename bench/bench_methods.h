#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/float48.h"
#include "store/settings_record.h"

namespace sorvenna::bench {

// The first token, then the step again and again, joined by commas.
inline std::string Phases(std::string_view first, std::string_view step, int steps) {
  std::string text(first);
  for (int i = 0; i < steps; ++i) {
    text += ',';
    text += step;
  }
  return text;
}

inline TMethod MakeMethod(const std::array<std::string, 4>& valves, long double cycleTime, std::int16_t cycles) {
  TMethod method;
  method.Name.Assign("Benchmark");
  for (std::size_t v = 0; v < valves.size(); ++v) method.ValveTimes[v].Assign(valves[v]);
  method.CycleTime = *Float48::TryEncode(cycleTime);
  method.CycleCount.Set(cycles);
  return method;
}

// A dense method: the four valves switch in turn every 23 ms, 80 instants
// and the cycle end in a 2 s cycle, about as many as valve texts of 100
// characters allow. The step shares no factor with the 55 ms timer period,
// so the instants fall at every phase of the timer alike; on a step such as
// 20 ms (gcd 5 ms with 55 ms) every eleventh event would meet the timer at
// the same phase, and whether that phase lies in the pause between two
// polling spells would decide a tenth of all figures.
inline TMethod DenseMethod(std::int16_t cycles) {
  return MakeMethod(
      {Phases(".023", ".092", 19), Phases(".046", ".092", 19), Phases(".069", ".092", 19), Phases(".092", ".092", 19)},
      2.0L, cycles);
}

// Nineteen events 100 ms apart in a 2 s cycle, so that in common work no
// event waits behind another one.
inline TMethod SpacedMethod(std::int16_t cycles) {
  return MakeMethod({Phases(".1", ".4", 4), Phases(".2", ".4", 4), Phases(".3", ".4", 4), Phases(".4", ".4", 3)}, 2.0L,
                    cycles);
}

// The same nineteen events 113 ms apart in a 2.26 s cycle: a spacing that is
// no multiple of the 55 ms timer period, so that the events meet the timer at
// every phase rather than on a grid of it.
inline TMethod OddlySpacedMethod(std::int16_t cycles) {
  return MakeMethod(
      {Phases(".113", ".452", 4), Phases(".226", ".452", 4), Phases(".339", ".452", 4), Phases(".452", ".452", 3)},
      2.26L, cycles);
}

// The compiler's worst input: four 99-character lists of one-character
// tokens giving far more than 99 instants, the later valves inserting among
// the earlier ones near the front of the table, where every insertion
// shifts the most entries.
inline TMethod LargestCompilerInput() {
  return MakeMethod({Phases("9", "9", 49), Phases("7", "7", 49), Phases("5", "5", 49), Phases("1", "1", 49)}, 450.0L,
                    1);
}

}  // namespace sorvenna::bench
