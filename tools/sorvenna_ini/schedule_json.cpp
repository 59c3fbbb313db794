/*
 * Renders one slot's schedule as a JSON object, giving each time value both as a number and as
 * Float48 hex.
 */
#include "sorvenna_ini/schedule_json.h"

#include "sorvenna_ini/float48_hex.h"
#include "sorvenna_ini/json_writer.h"

namespace sorvenna {

namespace {

void WriteTime(JsonWriter& out, const char* key, const Float48& value) {
  out.Key(key);
  out.Real(static_cast<double>(value.Value()));
  // The second key is derived from the first: "time" is followed by "time_f48".
  out.Key(std::string(key) + "_f48");
  out.String(Float48Hex(value));
}

}  // namespace

std::string ScheduleJson(std::size_t slot, const Schedule& schedule) {
  JsonWriter out;
  out.BeginObject();
  out.Key("slot");
  out.Integer(static_cast<std::int64_t>(slot));
  WriteTime(out, "total_time", schedule.TotalTime);
  WriteTime(out, "pixels_per_second", schedule.PixelsPerSecond);
  out.Key("events");
  out.BeginArray();
  // Entry 0 is written even at time zero, the cycle start; from entry 1 on, a zero time ends the
  // list, and a full table stops at kEventEntries.
  for (std::size_t i = 0; i < kEventEntries && (i == 0 || !schedule.EventTimes[i].IsZero()); ++i) {
    out.BeginObject();
    WriteTime(out, "time", schedule.EventTimes[i]);
    out.Key("mask");
    out.Integer(schedule.EventStates[i]);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  return out.Text();
}

}  // namespace sorvenna
