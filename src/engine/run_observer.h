#pragma once

#include <cstdint>
#include <optional>

namespace sorvenna {

// Why a mask went to the valves.
enum class WriteCause : std::uint8_t { RunStart, Event, CycleEnd, Stop, Pause, Clean, RunEnd };

// One valve write of the run controller in plain values, or an event of the
// table that the run passed without writing it (`written` false).
struct ValveWrite {
  WriteCause cause = WriteCause::Event;
  bool written = true;
  std::uint8_t mask = 0;
  std::int32_t cycle = 0;
  std::optional<std::uint8_t> event;   // the table index, where the mask is the table's
  std::optional<long double> reading;  // seconds: the counter reading of the pass
  std::optional<long double> planned;  // seconds since time 0 of the run
};

// Watches a run from inside the controller. ValveWritten may come in the
// middle of a polling spell: it must copy the values and return, with no
// allocation and no input or output. The rest may take its time.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Run was pressed and the card answers; nothing is written yet.
  virtual void RunStarting() = 0;
  virtual void ValveWritten(const ValveWrite& write) = 0;
  // No polling spell runs: after every timer message and every state command.
  virtual void SpellEnded() = 0;
};

}  // namespace sorvenna
