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
#include <utility>

#include "sorvenna_ini/float48_hex.h"
#include "sorvenna_ini/json_writer.h"
#include "store/record_check.h"

namespace sorvenna {

namespace {

constexpr std::size_t kLastSlot = kMethodSlots - 1;

std::size_t InUseLastSlot(const TSettings& settings) { return std::min<std::size_t>(settings.LastMethod, kLastSlot); }

void WriteMethod(JsonWriter& out, std::size_t slot, std::size_t number, const TMethod& method) {
  out.BeginObject();
  out.Key("slot");
  out.Integer(static_cast<std::int64_t>(slot));
  out.Key("number");
  out.Integer(static_cast<std::int64_t>(number));
  out.Key("name");
  out.String(method.Name.View());
  out.Key("description");
  out.String(method.Description.View());
  out.Key("valve_times");
  out.BeginArray();
  for (const auto& times : method.ValveTimes) out.String(times.View());
  out.EndArray();
  out.Key("stop_valves");
  out.Integer(method.StopValves);
  out.Key("pause_valves");
  out.Integer(method.PauseValves);
  out.Key("clean_valves");
  out.Integer(method.CleanValves);
  out.Key("cycle_time");
  out.Real(static_cast<double>(method.CycleTime.Value()));
  out.Key("cycle_time_f48");
  out.String(Float48Hex(method.CycleTime));
  out.Key("cycle_count");
  out.Integer(method.CycleCount.Get());
  out.EndObject();
}

// The fields of one JSON object, each checked against what its place in the
// record can hold. Every reader returns false once an error is recorded.
class Fields {
 public:
  Fields(const QJsonObject& object, std::string where, std::string& error)
      : object_(object), where_(std::move(where)), error_(error) {}

  bool OnlyKnown(const QStringList& known) {
    for (const QString& key : object_.keys()) {
      if (!known.contains(key)) return Fail(where_ + "has an unknown field \"" + key.toStdString() + "\"");
    }
    return true;
  }

  bool Has(const char* key) const { return object_.contains(QLatin1String(key)); }

  template <typename T>
  bool Integer(const char* key, T& out) {
    if (!Has(key)) return true;
    const QJsonValue value = object_.value(QLatin1String(key));
    const double number = value.toDouble(std::nan(""));
    constexpr auto low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<T>::max());
    if (!value.isDouble() || std::floor(number) != number || number < low || number > high) {
      return Fail(Name(key) + " must be a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                  " to " + std::to_string(std::numeric_limits<T>::max()));
    }
    out = static_cast<T>(number);
    return true;
  }

  template <std::size_t N>
  bool Text(const char* key, TextField<N>& out) {
    if (!Has(key)) return true;
    return TextValue(Name(key), object_.value(QLatin1String(key)), out);
  }

  template <std::size_t N>
  bool TextValue(const std::string& name, const QJsonValue& value, TextField<N>& out) {
    if (!value.isString()) return Fail(name + " must be a text");
    std::string bytes;
    for (const char32_t code : value.toString().toStdU32String()) {
      if (code == 0 || code > 0xFF) {
        char point[16];
        std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(code));
        return Fail(name + " holds " + point + "; a text holds U+0001 to U+00FF only");
      }
      bytes += static_cast<char>(code);
    }
    if (bytes.size() > N - 1) {
      return Fail(name + " is " + std::to_string(bytes.size()) + " characters long; the field holds " +
                  std::to_string(N - 1));
    }
    out.Assign(bytes);
    return true;
  }

  bool ValveTimes(const char* key, std::array<TextField<101>, 4>& out) {
    if (!Has(key)) return true;
    const QJsonValue value = object_.value(QLatin1String(key));
    if (!value.isArray() || value.toArray().size() != static_cast<qsizetype>(out.size())) {
      return Fail(Name(key) + " must be an array of four texts");
    }
    const QJsonArray texts = value.toArray();
    for (std::size_t valve = 0; valve < out.size(); ++valve) {
      const std::string name = Name(key) + "[" + std::to_string(valve) + "]";
      if (!TextValue(name, texts.at(static_cast<qsizetype>(valve)), out[valve])) return false;
    }
    return true;
  }

  // cycle_time_f48 gives the stored bytes exactly and wins over cycle_time.
  bool CycleTime(Float48& out) {
    if (Has("cycle_time_f48")) {
      const QJsonValue value = object_.value(QLatin1String("cycle_time_f48"));
      const auto parsed = ParseFloat48Hex(value.toString().toStdString());
      if (!value.isString() || !parsed) {
        return Fail(Name("cycle_time_f48") + " must be six hex pairs separated by blanks, as \"85 00 00 00 00 20\"");
      }
      out = *parsed;
      return true;
    }
    if (!Has("cycle_time")) return true;
    const QJsonValue value = object_.value(QLatin1String("cycle_time"));
    const auto encoded = Float48::TryEncode(static_cast<long double>(value.toDouble()));
    if (!value.isDouble() || !encoded) return Fail(Name("cycle_time") + " must be a number within the Float48 range");
    out = *encoded;
    return true;
  }

  std::string Name(const char* key) const { return where_ + key; }

  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

 private:
  const QJsonObject& object_;
  std::string where_;
  std::string& error_;
};

bool ReadMethod(const QJsonObject& object, const std::string& where, TMethod& method, std::string& error) {
  Fields fields(object, where, error);
  std::int16_t count = method.CycleCount.Get();
  const bool ok = fields.OnlyKnown({"slot", "number", "name", "description", "valve_times", "stop_valves",
                                    "pause_valves", "clean_valves", "cycle_time", "cycle_time_f48", "cycle_count"}) &&
                  fields.Text("name", method.Name) && fields.Text("description", method.Description) &&
                  fields.ValveTimes("valve_times", method.ValveTimes) &&
                  fields.Integer("stop_valves", method.StopValves) &&
                  fields.Integer("pause_valves", method.PauseValves) &&
                  fields.Integer("clean_valves", method.CleanValves) && fields.CycleTime(method.CycleTime) &&
                  fields.Integer("cycle_count", count);
  method.CycleCount.Set(count);
  return ok;
}

bool ReadMethods(const QJsonValue& value, TSettings& settings, std::string& error) {
  if (!value.isArray() || value.toArray().size() > static_cast<qsizetype>(kMethodSlots)) {
    error = "methods must be an array of at most ten objects";
    return false;
  }
  const QJsonArray methods = value.toArray();
  std::array<bool, kMethodSlots> seen{};
  for (qsizetype i = 0; i < methods.size(); ++i) {
    const std::string where = "methods[" + std::to_string(i) + "].";
    if (!methods.at(i).isObject()) {
      error = "methods[" + std::to_string(i) + "] must be an object";
      return false;
    }
    const QJsonObject object = methods.at(i).toObject();
    auto slot = static_cast<int>(i);
    Fields fields(object, where, error);
    if (!fields.Integer("slot", slot)) return false;
    if (slot < 0 || slot > static_cast<int>(kLastSlot)) return fields.Fail(where + "slot must be from 0 to 9");
    const auto index = static_cast<std::size_t>(slot);
    if (seen[index]) return fields.Fail(where + "slot " + std::to_string(slot) + " is given twice");
    seen[index] = true;
    if (!ReadMethod(object, where, settings.Methods[index], error)) return false;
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
  for (std::size_t slot = 0; slot <= last; ++slot) WriteMethod(out, slot, last - slot, settings.Methods[slot]);
  out.EndArray();
  out.Key("warnings");
  out.BeginArray();
  for (const std::string& warning : RecordWarnings(settings)) out.String(warning);
  out.EndArray();
  out.EndObject();
  return out.Text();
}

RecordFromJsonResult RecordFromJson(std::string_view utf8) {
  RecordFromJsonResult result;
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    result.error = "not JSON at byte " + std::to_string(parseError.offset) + ": " +
                   parseError.errorString().toStdString();
    return result;
  }
  if (!document.isObject()) {
    result.error = "the document must be a JSON object";
    return result;
  }
  const QJsonObject object = document.object();
  TSettings settings = DefaultSettings();
  std::uint16_t address = settings.InterfaceAddress.Get();
  Fields fields(object, "", result.error);
  const bool ok = fields.OnlyKnown({"last_method", "current_method", "precision_work", "interface_address", "methods",
                                    "warnings"}) &&
                  fields.Integer("last_method", settings.LastMethod) &&
                  fields.Integer("current_method", settings.CurrentMethod) &&
                  fields.Integer("precision_work", settings.PrecisionWork) &&
                  fields.Integer("interface_address", address) &&
                  (!fields.Has("methods") || ReadMethods(object.value(QLatin1String("methods")), settings, result.error));
  if (!ok) return result;
  settings.InterfaceAddress.Set(address);
  result.settings = settings;
  return result;
}

}  // namespace sorvenna
