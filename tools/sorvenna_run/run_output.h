#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run_controller.h"
#include "engine/run_observer.h"
#include "store/settings_record.h"

namespace sorvenna::runner {

// How the run ended, as the last line and the exit status say it.
struct RunOutcome {
  std::string how;  // "end of run", "signal", "card silent"
  int exitStatus = 0;
  std::string signal;  // "SIGTERM", where a signal ended the run
  std::int32_t cyclesDone = 0;
  std::string recordFile;  // empty without a record
  bool recordFailed = false;
  std::string cardFault;  // why the card did not answer, where it did not
};

// What a run prints on standard output. The writes come in the middle of a
// polling stretch and are only copied; they are printed by Flush, which the
// loop calls once the stretch is over.
//
// - JSON: one object per line for every state change, valve write and
//   skipped event, and a last line with the outcome.
// - Progress: on a terminal one line, rewritten in place: the cycle, the
//   time in the run and left, the four valves.
// - Plain: the same line printed anew when the run starts, at every cycle
//   start and at the end, for a log.
class RunOutput final : public RunObserver {
 public:
  enum class Form { Json, Progress, Plain };

  // The clock stamps each write as it is made; it must not allocate.
  RunOutput(Form form, std::FILE* out, const TMethod& method, int slot, bool precision, MonotonicClock clock);

  void RunStarting() override {}
  void ValveWritten(const ValveWrite& write) override;
  void SpellEnded() override {}

  // Said in the first JSON line.
  void SetNote(std::string note) { note_ = std::move(note); }
  // The run started at the monotonic instant `startNs` (time 0).
  void Started(std::int64_t startNs);
  // Prints what came since the last flush.
  void Flush(std::int64_t nowNs);
  // On a terminal, the line brought up to date.
  void Tick(std::int64_t nowNs);
  void Finished(const RunOutcome& outcome, std::int64_t nowNs);

  // A JSON string of UTF-8 text, and of the settings file's Latin-1 text.
  static std::string JsonString(std::string_view utf8);
  static std::string JsonLatin1(std::string_view latin1);
  static std::string ValvesText(std::uint8_t mask);

 private:
  struct Pending {
    ValveWrite write;
    std::int64_t ns;
  };

  void PrintJson(const Pending& pending);
  void PrintLine(std::int64_t nowNs, bool inPlace);
  std::string ProgressText(std::int64_t nowNs) const;
  void Emit(const std::string& text);

  Form form_;
  std::FILE* out_;
  const TMethod& method_;
  int slot_;
  bool precision_;
  MonotonicClock clock_;
  std::string note_;
  std::int64_t startNs_ = 0;
  std::vector<Pending> pending_;
  std::uint8_t mask_ = 0;
  std::int32_t cycle_ = 0;
  bool cycleStarted_ = false;
  std::int64_t writes_ = 0;
  std::int64_t skipped_ = 0;
  bool lineOpen_ = false;
};

}  // namespace sorvenna::runner
