/*
 * Turns the valve writes of a run into text on one output stream, in the form chosen at
 * construction. ValveWritten only stamps a write and queues it; Flush later drains the queue,
 * brings the counts, the mask and the cycle up to date and prints. Started has to come before the
 * printing calls, because elapsed times are measured from the instant it stores. Finished flushes
 * once more before it prints the outcome, so the totals and the valve states include the last
 * writes.
 */
#include "sorvenna_run/run_output.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "record/record_csv.h"

namespace sorvenna::runner {

namespace {

constexpr long double kNsPerSecond = 1e9L;
// Rows one polling stretch can leave; more are counted, not kept.
constexpr std::size_t kPendingCapacity = 4096;

long double Seconds(std::int64_t ns) { return static_cast<long double>(ns) / kNsPerSecond; }

// The decimal sign is a point whatever the locale, as JSON needs. to_chars writes no terminating
// zero, so the string is built from the two pointers. Fixed(1.5, 7) gives "1.5000000".
std::string Fixed(long double value, int decimals) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  return {text.data(), result.ptr};
}

// "1:02:03.4" or "2:03.4": time gone by in tenths begun, time left in
// tenths not yet begun, so that the two add up to the run's length.
std::string Clock(long double seconds, bool left) {
  // The time left turns negative once a run outlasts its planned length; it then shows as 0:00.0.
  if (seconds < 0) seconds = 0;
  // With 12.34 s gone of 60 s, rounding down gives 123 tenths (0:12.3), and the 47.66 s left
  // rounded up give 477 (0:47.7): together 60.0. Rounding both the same way would lose or add a
  // tenth.
  const auto tenths = static_cast<std::int64_t>(left ? std::ceil(seconds * 10) : std::floor(seconds * 10));
  // An hour is 36000 tenths and a minute 600. So 37234 tenths give 1 hour, 62 % 60 = 2 minutes,
  // 3723 % 60 = 3 seconds and 4 tenths: "1:02:03.4".
  const std::int64_t hours = tenths / 36000;
  const std::int64_t minutes = tenths / 600 % 60;
  const std::int64_t secondsPart = tenths / 10 % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(secondsPart),
                  static_cast<long long>(tenths % 10));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(minutes),
                  static_cast<long long>(secondsPart), static_cast<long long>(tenths % 10));
  }
  return text;
}

// An empty word means that the cause changes no run state; PrintJson then leaves out the state
// line.
std::string_view StateWord(WriteCause cause) {
  switch (cause) {
    case WriteCause::Stop:
    case WriteCause::RunEnd: return "stop";
    case WriteCause::Pause: return "pause";
    case WriteCause::Clean: return "clean";
    default: return {};
  }
}

}  // namespace

// The method is held by reference and read again for each progress line, so the caller's object
// must outlive this one.
RunOutput::RunOutput(Form form, std::FILE* out, const TMethod& method, int slot, bool precision, MonotonicClock clock)
    : form_(form), out_(out), method_(method), slot_(slot), precision_(precision), clock_(std::move(clock)) {
  // All the memory is taken here, so that ValveWritten has none to allocate during a polling
  // stretch.
  pending_.reserve(kPendingCapacity);
}

std::string RunOutput::JsonLatin1(std::string_view latin1) { return JsonString(Latin1ToUtf8(latin1)); }

// Bytes from 0x80 up pass through unchanged, so the input must already be UTF-8; that is why
// JsonLatin1 converts first.
std::string RunOutput::JsonString(std::string_view utf8) {
  std::string json = "\"";
  for (const char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character in the comparison with 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// Bit 0 is valve 1: mask 5 gives "1 on  2 off 3 on  4 off". " on " and " off" are equally wide, so
// the text keeps its length as valves switch.
std::string RunOutput::ValvesText(std::uint8_t mask) {
  std::string text;
  for (int valve = 0; valve < 4; ++valve) {
    if (valve > 0) text += ' ';
    text += std::to_string(valve + 1);
    text += (mask >> valve & 1) != 0 ? " on " : " off";
  }
  return text;
}

void RunOutput::ValveWritten(const ValveWrite& write) {
  // A push onto a full vector would reallocate and copy every row in the middle of a stretch.
  if (pending_.size() == pending_.capacity()) return;
  pending_.push_back({write, clock_()});
}

void RunOutput::Started(std::int64_t startNs) {
  startNs_ = startNs;
  // The other forms print nothing here; their first line comes from Flush.
  if (form_ == Form::Json) {
    Emit("{\"type\":\"state\",\"state\":\"run\",\"method\":" + JsonLatin1(method_.Name.View()) +
         ",\"slot\":" + std::to_string(slot_) + ",\"work\":\"" + (precision_ ? "precision" : "common") +
         "\",\"cycles\":" + std::to_string(method_.CycleCount.Get()) +
         ",\"cycle_time_s\":" + Fixed(method_.CycleTime.Value(), 7) + ",\"note\":" + JsonString(note_) + "}\n");
  }
}

void RunOutput::Flush(std::int64_t nowNs) {
  bool newCycle = false;
  for (const Pending& pending : pending_) {
    const ValveWrite& write = pending.write;
    // A skipped event leaves mask_ as it was, since it changed no valve.
    if (write.written) {
      ++writes_;
      mask_ = write.mask;
    } else {
      ++skipped_;
    }
    // These two causes open a cycle, and `cycle_` moves on with them alone.
    if (write.cause == WriteCause::RunStart || write.cause == WriteCause::CycleEnd) {
      cycle_ = write.cycle;
      newCycle = true;
    }
    if (form_ == Form::Json) PrintJson(pending);
  }
  // Clearing keeps the capacity, so the reservation made in the constructor serves the whole run.
  pending_.clear();
  if (form_ == Form::Progress) PrintLine(nowNs, true);
  // However many cycles began since the last flush, a log gets one line, with the newest cycle.
  if (form_ == Form::Plain && newCycle) PrintLine(nowNs, false);
  std::fflush(out_);
}

// The queue is not drained here, so the line shows new times but the valves and cycle of the last
// Flush.
void RunOutput::Tick(std::int64_t nowNs) {
  if (form_ != Form::Progress) return;
  PrintLine(nowNs, true);
  std::fflush(out_);
}

void RunOutput::PrintJson(const Pending& pending) {
  const ValveWrite& write = pending.write;
  std::string line = "{\"type\":\"";
  line += write.written ? "write" : "skipped";
  line += "\",\"cause\":\"" + std::string(CauseWord(write.cause)) + "\",\"mask\":" + std::to_string(write.mask) +
          ",\"valves\":\"" + ValvesText(write.mask) + "\",\"cycle\":" + std::to_string(write.cycle);
  line += ",\"event\":" + (write.event ? std::to_string(*write.event) : std::string("null"));
  line += ",\"planned_s\":" + (write.planned ? Fixed(*write.planned, 7) : std::string("null"));
  // The counter's reading where the pass had one; a state command reads no
  // counter, and its instant is the monotonic clock's since time 0.
  const long double actual = write.reading ? *write.reading : Seconds(pending.ns - startNs_);
  line += ",\"actual_s\":" + Fixed(actual, 7);
  line += ",\"actual_from\":\"" + std::string(write.reading ? "counter" : "clock") + "\"";
  // Lateness needs both instants on the counter's scale; one taken from the clock is not compared
  // with the plan.
  if (write.written && write.reading && write.planned) {
    line += ",\"lateness_counts\":" + std::to_string(LatenessCounts(*write.reading - *write.planned));
  }
  line += "}\n";
  Emit(line);
  // The state line follows the write line that caused it. A skipped stop, pause or clean prints no
  // state, as the valves did not take it.
  if (write.written && !StateWord(write.cause).empty()) {
    Emit("{\"type\":\"state\",\"state\":\"" + std::string(StateWord(write.cause)) + "\",\"cause\":\"" +
         std::string(CauseWord(write.cause)) + "\",\"actual_s\":" + Fixed(actual, 7) + "}\n");
  }
}

std::string RunOutput::ProgressText(std::int64_t nowNs) const {
  const long double total =
      static_cast<long double>(method_.CycleCount.Get()) * static_cast<long double>(method_.CycleTime.Value());
  const long double elapsed = Seconds(nowNs - startNs_);
  // `cycle_` counts from 0 and the text from 1. The limit keeps a 10-cycle run from showing "cycle
  // 11 of 10" should `cycle_` reach 10.
  const std::int32_t shownCycle = std::min<std::int32_t>(cycle_ + 1, method_.CycleCount.Get());
  return "cycle " + std::to_string(shownCycle) + " of " + std::to_string(method_.CycleCount.Get()) + "  " +
         Clock(elapsed, false) + " in run, " + Clock(total - elapsed, true) + " left  valves " + ValvesText(mask_);
}

void RunOutput::PrintLine(std::int64_t nowNs, bool inPlace) {
  const std::string text = ProgressText(nowNs);
  if (inPlace) {
    // Back to the line's start, the text, the rest of the old line cleared.
    Emit("\r" + text + "\x1b[K");
    // The cursor now stands at the end of an unfinished line, which Finished has to close before
    // it prints its own.
    lineOpen_ = true;
  } else {
    Emit(text + "\n");
  }
}

void RunOutput::Finished(const RunOutcome& outcome, std::int64_t nowNs) {
  // This must come first: the write that ended the run may still be queued, and the totals and
  // `mask_` below would miss it.
  Flush(nowNs);
  if (form_ == Form::Json) {
    std::string line = "{\"type\":\"outcome\",\"outcome\":" + JsonString(outcome.how);
    line += ",\"exit_status\":" + std::to_string(outcome.exitStatus);
    line += ",\"signal\":" + (outcome.signal.empty() ? std::string("null") : JsonString(outcome.signal));
    line += ",\"cycles_done\":" + std::to_string(outcome.cyclesDone);
    line += ",\"writes\":" + std::to_string(writes_) + ",\"skipped\":" + std::to_string(skipped_);
    line += ",\"record\":" + (outcome.recordFile.empty() ? std::string("null") : JsonString(outcome.recordFile));
    line += ",\"record_failed\":" + std::string(outcome.recordFailed ? "true" : "false");
    line += ",\"elapsed_s\":" + Fixed(Seconds(nowNs - startNs_), 6) + "}\n";
    Emit(line);
  } else {
    if (lineOpen_) Emit("\n");
    lineOpen_ = false;
    std::string end = outcome.how;
    if (!outcome.signal.empty()) end += " (" + outcome.signal + ")";
    Emit("ended: " + end + ", " + ValvesText(mask_) + "\n");
  }
  std::fflush(out_);
}

void RunOutput::Emit(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

}  // namespace sorvenna::runner
