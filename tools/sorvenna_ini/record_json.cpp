#include "sorvenna_ini/record_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sorvenna_ini/float48_hex.h"
#include "sorvenna_ini/json_keys.h"
#include "sorvenna_ini/json_writer.h"
#include "store/record_check.h"

namespace sorvenna {

namespace {

// The refusal messages in ReadMethods spell the limits out as "from 0 to 9" and "at most ten", so
// a change to kMethodSlots has to reach them too.
constexpr std::size_t kLastSlot = kMethodSlots - 1;
constexpr const char* kAfterNul = "_after_nul";

// A LastMethod beyond the array counts as the last slot, which keeps the loops in RecordJson
// within Methods.
std::size_t InUseLastSlot(const TSettings& settings) { return std::min<std::size_t>(settings.LastMethod, kLastSlot); }

// The bytes a text field keeps after its NUL, up to the last one that is
// not zero; empty when there are none or the field has no NUL.
template <std::size_t N>
std::string_view AfterNul(const TextField<N>& field) {
  // With N = 8 and the bytes a, b, NUL, x, y, NUL, NUL, NUL, start is 3, end falls from 8 to 5 and
  // the result is "xy". A text that fills the field puts start at N + 1, past end, so the result
  // is empty.
  const std::size_t start = field.View().size() + 1;
  std::size_t end = N;
  while (end > start && field.bytes[end - 1] == '\0') --end;
  return end > start ? std::string_view(field.bytes.data() + start, end - start) : std::string_view();
}

// A text and, when it keeps bytes after its NUL, those under "<key>_after_nul".
template <std::size_t N>
void WriteText(JsonWriter& out, const char* key, const TextField<N>& field) {
  out.Key(key);
  out.String(field.View());
  if (AfterNul(field).empty()) return;
  out.Key(std::string(key) + kAfterNul);
  out.String(AfterNul(field));
}

void WriteValveTimes(JsonWriter& out, const std::array<TextField<101>, 4>& valveTimes) {
  out.Key("valve_times");
  out.BeginArray();
  for (const auto& times : valveTimes) out.String(times.View());
  out.EndArray();
  // The second array is all or nothing: one valve with bytes after its NUL brings in the entries
  // of all four, because TextArray accepts only an array with one entry per valve.
  if (std::all_of(valveTimes.begin(), valveTimes.end(), [](const auto& times) { return AfterNul(times).empty(); })) {
    return;
  }
  out.Key(std::string("valve_times") + kAfterNul);
  out.BeginArray();
  for (const auto& times : valveTimes) out.String(AfterNul(times));
  out.EndArray();
}

// One slot; `number` only for the slots in use.
void WriteMethod(JsonWriter& out, std::size_t slot, std::optional<std::size_t> number, const TMethod& method) {
  out.BeginObject();
  out.Key("slot");
  out.Integer(static_cast<std::int64_t>(slot));
  if (number) {
    out.Key("number");
    out.Integer(static_cast<std::int64_t>(*number));
  }
  WriteText(out, "name", method.Name);
  WriteText(out, "description", method.Description);
  WriteValveTimes(out, method.ValveTimes);
  out.Key("stop_valves");
  out.Integer(method.StopValves);
  out.Key("pause_valves");
  out.Integer(method.PauseValves);
  out.Key("clean_valves");
  out.Integer(method.CleanValves);
  out.Key("cycle_time");
  out.Real(static_cast<double>(method.CycleTime.Value()));
  out.Key("cycle_time_f48");
  // When the document is read back this text wins over cycle_time. Someone who edits cycle_time by
  // hand must also remove cycle_time_f48, or the edit has no effect.
  out.String(Float48Hex(method.CycleTime));
  out.Key("cycle_count");
  out.Integer(method.CycleCount.Get());
  out.EndObject();
}

// Looks at the raw bytes of the whole object, so a slot whose texts are empty but which keeps
// bytes after a NUL does not count as zero.
bool IsAllZero(const TMethod& method) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&method);
  return std::all_of(bytes, bytes + sizeof method, [](std::uint8_t byte) { return byte == 0; });
}

// "1 byte", "2 bytes".
std::string Counted(std::size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Why a document was refused, and the path of the value it is about
// ("methods[0].name"), whose place in the text the message then gives.
struct Refusal {
  // Must end in a full stop: RecordFromJson overwrites the last character with a comma when it
  // appends the position.
  std::string message;
  std::string path;
};

// The fields of one JSON object, each checked against what its place in the
// record can hold. Every reader returns false once an error is recorded.
// `where` names the object ("" for the document, "methods[0]").
class Fields {
 public:
  Fields(const QJsonObject& object, std::string where, Refusal& refusal)
      : object_(object), where_(std::move(where)), refusal_(refusal) {}

  // The other readers accept a missing key and leave the default in place, so without this check a
  // misspelt field name would be dropped unnoticed.
  bool OnlyKnown(const QStringList& known) {
    for (const QString& key : object_.keys()) {
      if (known.contains(key)) continue;
      const std::string owner = where_.empty() ? "The document" : "The object " + where_;
      return Fail(Name(key.toStdString().c_str()), owner + " has an unknown field \"" + key.toStdString() + "\".");
    }
    return true;
  }

  bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }

  template <typename T>
  bool Integer(const char* key, T& out) {
    // A missing key is no error: out keeps what the caller put there, which is the default
    // record's value or, for a slot, the position in the list.
    if (!Has(key)) return true;
    const QJsonValue value = object_.value(QLatin1String(key));
    const double number = value.toDouble(std::nan(""));
    constexpr auto low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<T>::max());
    // The range is tested before the cast, since converting a double that T cannot hold is
    // undefined. For a 16-bit signed field 32767 passes, 32768 is refused, and 2.5 is refused
    // because its floor is 2.
    if (!value.isDouble() || std::floor(number) != number || number < low || number > high) {
      return Fail(Name(key), Field(key) + " must be a whole number from " +
                                 std::to_string(std::numeric_limits<T>::min()) + " to " +
                                 std::to_string(std::numeric_limits<T>::max()) + ".");
    }
    out = static_cast<T>(number);
    return true;
  }

  // A text given sets its whole field: the text, a NUL unless it fills the
  // field, then the bytes of "<key>_after_nul" or zeros.
  template <std::size_t N>
  bool Text(const char* key, TextField<N>& out) {
    const std::string after = std::string(key) + kAfterNul;
    // The text has to go first: it clears the whole field, and AfterNulValue works out its
    // starting point from the text then in the field.
    if (Has(key) && !TextValue(Name(key), object_.value(QLatin1String(key)), out)) return false;
    // When only the "_after_nul" key is given, its bytes go behind the text the field already
    // holds from the default record.
    return !Has(after.c_str()) || AfterNulValue(Name(after.c_str()), object_.value(QLatin1String(after.c_str())), out);
  }

  bool ValveTimes(std::array<TextField<101>, 4>& out) {
    // The order is the same as in Text: the four texts are all stored before the bytes behind them
    // are placed.
    return TextArray("valve_times", out, &Fields::TextValue<101>) &&
           TextArray("valve_times_after_nul", out, &Fields::AfterNulValue<101>);
  }

  // cycle_time_f48 gives the stored bytes exactly. A cycle_time beside it
  // must come to the same value once rounded to Float48: one edited and not
  // the other would otherwise lose the edit without a word.
  bool CycleTime(std::size_t slot, Float48& out) {
    std::optional<Float48> stored;
    std::optional<Float48> typed;
    if (!StoredCycleTime(stored) || !TypedCycleTime(typed)) return false;
    if (stored && typed && stored->Value() != typed->Value()) {
      const std::string shown = Name("cycle_time") + " (" + ShownReal(*typed) + ")";
      const std::string bytes =
          Name("cycle_time_f48") + " (\"" + Float48Hex(*stored) + "\", that is " + ShownReal(*stored) + ")";
      return Fail(Name("cycle_time"), "In slot " + std::to_string(slot) + " the fields " + shown + " and " + bytes +
                                          " disagree; give the one you mean, or both alike.");
    }
    if (stored || typed) out = stored ? *stored : *typed;
    return true;
  }

  // Builds paths in the spelling JsonLayout uses: "last_method" at the top level,
  // "methods[0].name" inside an object. A path spelt otherwise would not be found there, and the
  // message would lose its line and column.
  std::string Name(const char* key) const { return where_.empty() ? key : where_ + "." + key; }
  std::string Field(const char* key) const { return "The field " + Name(key); }

  // Returns false so that a reader can record the refusal and leave in one statement.
  bool Fail(const std::string& path, const std::string& message) {
    refusal_ = {message, path};
    return false;
  }

 private:
  // The text's characters as bytes; false with the error set when one lies
  // outside U+0000..U+00FF or is a NUL where none may be.
  bool Bytes(const std::string& path, const QJsonValue& value, bool nulAllowed, std::string& bytes) {
    const std::string field = "The field " + path;
    if (!value.isString()) return Fail(path, field + " must be a text.");
    // Goes by code points, not UTF-16 units, so a character beyond U+FFFF is reported as one
    // number rather than as half of a surrogate pair.
    for (const char32_t code : value.toString().toStdU32String()) {
      if ((code == 0 && !nulAllowed) || code > 0xFF) {
        char point[16];
        std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(code));
        return Fail(path, field + " holds " + point + "; a text holds U+0001 to U+00FF only.");
      }
      // The reverse of JsonWriter::Quoted: U+00B5, two bytes in the UTF-8 text, becomes the single
      // byte 0xB5 again.
      bytes += static_cast<char>(code);
    }
    return true;
  }

  bool StoredCycleTime(std::optional<Float48>& out) {
    if (!Has("cycle_time_f48")) return true;
    const QJsonValue value = object_.value(QLatin1String("cycle_time_f48"));
    out = ParseFloat48Hex(value.toString().toStdString());
    if (value.isString() && out) return true;
    return Fail(Name("cycle_time_f48"),
                Field("cycle_time_f48") + " must be six hex pairs separated by blanks, as \"85 00 00 00 00 20\".");
  }

  bool TypedCycleTime(std::optional<Float48>& out) {
    if (!Has("cycle_time")) return true;
    const QJsonValue value = object_.value(QLatin1String("cycle_time"));
    out = Float48::TryEncode(static_cast<long double>(value.toDouble()));
    if (value.isDouble() && out) return true;
    return Fail(Name("cycle_time"), Field("cycle_time") + " must be a number within the Float48 range.");
  }

  // As show writes it, so that two values that differ never read alike.
  static std::string ShownReal(const Float48& value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value.Value()));
    return text;
  }

  template <std::size_t N>
  bool TextValue(const std::string& path, const QJsonValue& value, TextField<N>& out) {
    std::string bytes;
    if (!Bytes(path, value, false, bytes)) return false;
    if (bytes.size() > N) {
      return Fail(path, "The field " + path + " is " + Counted(bytes.size(), "character") + " long; it holds at most " +
                            std::to_string(N) + ".");
    }
    // Clears the default's bytes first; a shorter text then has its NUL and nothing of the old
    // content behind it.
    out.bytes.fill('\0');
    bytes.copy(out.bytes.data(), bytes.size());
    return true;
  }

  template <std::size_t N>
  bool AfterNulValue(const std::string& path, const QJsonValue& value, TextField<N>& out) {
    std::string bytes;
    if (!Bytes(path, value, true, bytes)) return false;
    // A text that fills its field leaves no room, and no NUL: show gives it
    // an empty text here when another of the four has bytes after its NUL.
    const std::size_t start = std::min(out.View().size() + 1, N);
    if (bytes.size() > N - start) {
      return Fail(path, "The field " + path + " is " + Counted(bytes.size(), "byte") +
                            " long; after its text the field has room for " + std::to_string(N - start) + ".");
    }
    bytes.copy(out.bytes.data() + start, bytes.size());
    return true;
  }

  template <typename Read>
  bool TextArray(const char* key, std::array<TextField<101>, 4>& out, Read read) {
    if (!Has(key)) return true;
    const QJsonValue value = object_.value(QLatin1String(key));
    if (!value.isArray() || value.toArray().size() != static_cast<qsizetype>(out.size())) {
      return Fail(Name(key), Field(key) + " must be an array of four texts.");
    }
    const QJsonArray texts = value.toArray();
    // Each entry gets a path of its own, such as "methods[0].valve_times[2]", so a refusal points
    // at the one text and not at the array.
    for (std::size_t valve = 0; valve < out.size(); ++valve) {
      const std::string path = Name(key) + "[" + std::to_string(valve) + "]";
      if (!(this->*read)(path, texts.at(static_cast<qsizetype>(valve)), out[valve])) return false;
    }
    return true;
  }

  // Both references are borrowed: the JSON object and the Refusal must outlive this reader.
  const QJsonObject& object_;
  std::string where_;
  Refusal& refusal_;
};

bool ReadMethod(const QJsonObject& object, const std::string& where, std::size_t slot, TMethod& method,
                Refusal& refusal) {
  Fields fields(object, where, refusal);
  std::int16_t count = method.CycleCount.Get();
  const bool ok = fields.OnlyKnown({"slot", "number", "name", "name_after_nul", "description", "description_after_nul",
                                    "valve_times", "valve_times_after_nul", "stop_valves", "pause_valves",
                                    "clean_valves", "cycle_time", "cycle_time_f48", "cycle_count"}) &&
                  fields.Text("name", method.Name) && fields.Text("description", method.Description) &&
                  fields.ValveTimes(method.ValveTimes) && fields.Integer("stop_valves", method.StopValves) &&
                  fields.Integer("pause_valves", method.PauseValves) &&
                  fields.Integer("clean_valves", method.CleanValves) && fields.CycleTime(slot, method.CycleTime) &&
                  fields.Integer("cycle_count", count);
  method.CycleCount.Set(count);
  return ok;
}

// The method objects of "methods" (slot by default their position) or of
// "unused_slots" (slot given); each slot at most once over both.
bool ReadMethods(const char* key, const QJsonValue& value, bool slotRequired, TSettings& settings,
                 std::array<bool, kMethodSlots>& seen, Refusal& refusal) {
  const std::string list(key);
  if (!value.isArray() || value.toArray().size() > static_cast<qsizetype>(kMethodSlots)) {
    refusal = {"The field " + list + " must be an array of at most ten objects.", list};
    return false;
  }
  const QJsonArray methods = value.toArray();
  for (qsizetype i = 0; i < methods.size(); ++i) {
    const std::string where = list + "[" + std::to_string(i) + "]";
    if (!methods.at(i).isObject()) {
      refusal = {"The entry " + where + " must be an object.", where};
      return false;
    }
    const QJsonObject object = methods.at(i).toObject();
    auto slot = static_cast<int>(i);
    Fields fields(object, where, refusal);
    if (slotRequired && !fields.Has("slot")) return fields.Fail(where, "The object " + where + " must give its slot.");
    if (!fields.Integer("slot", slot)) return false;
    const std::string slotPath = fields.Name("slot");
    if (slot < 0 || slot > static_cast<int>(kLastSlot)) {
      return fields.Fail(slotPath, fields.Field("slot") + " must be from 0 to 9.");
    }
    const auto index = static_cast<std::size_t>(slot);
    if (seen[index])
      return fields.Fail(slotPath, "Slot " + std::to_string(slot) + " is given twice (" + slotPath + ").");
    seen[index] = true;
    if (!ReadMethod(object, where, index, settings.Methods[index], refusal)) return false;
  }
  return true;
}

}  // namespace

std::string RecordJson(const TSettings& settings) {
  JsonWriter out;
  out.BeginObject();
  out.Key("last_method");
  out.Integer(settings.LastMethod);
  out.Key("current_method");
  out.Integer(settings.CurrentMethod);
  out.Key("precision_work");
  out.Integer(settings.PrecisionWork);
  out.Key("interface_address");
  out.Integer(settings.InterfaceAddress.Get());
  out.Key("methods");
  out.BeginArray();
  // Numbered as the Methods menu shows them, from the last slot in use.
  const std::size_t last = InUseLastSlot(settings);
  // The numbers run against the slots: with LastMethod 2, slots 0, 1 and 2 get the numbers 2, 1
  // and 0.
  for (std::size_t slot = 0; slot <= last; ++slot) WriteMethod(out, slot, last - slot, settings.Methods[slot]);
  out.EndArray();
  // What the slots not in use still hold (a deleted method's bytes), so
  // that a build gives the same file back.
  std::vector<std::size_t> unused;
  for (std::size_t slot = last + 1; slot < kMethodSlots; ++slot) {
    // Slots that are all zero are left out, so a position in this list says nothing about the
    // slot. That is why reading "unused_slots" insists on the slot field.
    if (!IsAllZero(settings.Methods[slot])) unused.push_back(slot);
  }
  if (!unused.empty()) {
    out.Key("unused_slots");
    out.BeginArray();
    for (const std::size_t slot : unused) WriteMethod(out, slot, std::nullopt, settings.Methods[slot]);
    out.EndArray();
  }
  out.Key("warnings");
  out.BeginArray();
  for (const std::string& warning : RecordWarnings(settings)) out.String(warning);
  out.EndArray();
  out.EndObject();
  return out.Text();
}

RecordFromJsonResult RecordFromJson(std::string_view utf8) {
  RecordFromJsonResult result;
  // Before Qt's reader, which takes any depth up to its own limit.
  if (auto tooDeep = NestingTooDeep(utf8)) {
    result.error = std::move(*tooDeep);
    return result;
  }
  QJsonParseError parseError{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    result.error = "The document is not JSON: " + parseError.errorString().toStdString() + " at " +
                   PositionText(utf8, static_cast<std::size_t>(parseError.offset)) + ".";
    return result;
  }
  if (auto repeated = RepeatedKey(utf8)) {
    result.error = std::move(*repeated);
    return result;
  }
  if (!document.isObject()) {
    result.error = "The document must be a JSON object.";
    return result;
  }
  const QJsonObject object = document.object();
  TSettings settings = DefaultSettings();
  std::uint16_t address = settings.InterfaceAddress.Get();
  std::array<bool, kMethodSlots> seen{};
  Refusal refusal;
  Fields fields(object, "", refusal);
  const auto methods = [&](const char* key, bool slotRequired) {
    return !fields.Has(key) ||
           ReadMethods(key, object.value(QLatin1String(key)), slotRequired, settings, seen, refusal);
  };
  const bool ok =
      fields.OnlyKnown({"last_method", "current_method", "precision_work", "interface_address", "methods",
                        "unused_slots", "warnings"}) &&
      fields.Integer("last_method", settings.LastMethod) && fields.Integer("current_method", settings.CurrentMethod) &&
      fields.Integer("precision_work", settings.PrecisionWork) && fields.Integer("interface_address", address) &&
      methods("methods", false) && methods("unused_slots", true);
  if (!ok) {
    // The sentence, then where the value it is about stands.
    result.error = refusal.message;
    if (const auto place = PathOffset(utf8, refusal.path)) {
      result.error.back() = ',';
      result.error += " at " + PositionText(utf8, *place) + ".";
    }
    return result;
  }
  settings.InterfaceAddress.Set(address);
  result.settings = settings;
  return result;
}

}  // namespace sorvenna
