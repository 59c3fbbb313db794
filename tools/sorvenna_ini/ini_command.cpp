#include "sorvenna_ini/ini_command.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/schedule.h"
#include "sorvenna_ini/record_json.h"
#include "sorvenna_ini/schedule_json.h"
#include "store/number_text.h"
#include "store/record_check.h"
#include "store/settings_file.h"

namespace sorvenna {

namespace {

constexpr const char* kUsage =
    "usage: sorvenna-ini show FILE\n"
    "       sorvenna-ini schedule FILE [--slot K] [--width W]\n"
    "       sorvenna-ini build JSON FILE\n";

// The chart of the 1024 x 768 screen: left edge 35, 979 pixels wide.
constexpr std::int16_t kChartLeft = 35;
constexpr std::int32_t kDefaultChartWidth = 979;
constexpr std::int32_t kWidestChart = INT16_MAX - kChartLeft;

int Usage(std::ostream& err, const std::string& problem) {
  err << "sorvenna-ini: " << problem << '\n' << kUsage;
  return kExitUsage;
}

int Failure(std::ostream& err, const std::string& problem) {
  err << "sorvenna-ini: " << problem << '\n';
  return kExitFailure;
}

std::string ErrorText(int code) {
  if (code == kShortReadCode) return "shorter than 9575 bytes";
  if (code == kShortWriteCode) return "a write came up short";
  return std::generic_category().message(code);
}

std::optional<TSettings> ReadRecord(const std::string& file, std::ostream& err) {
  const LoadResult loaded = LoadRecordFrom(file, FileAccess::ReadOnly);
  if (loaded.errorCode != 0) {
    Failure(err, "cannot use " + file + ": " + ErrorText(loaded.errorCode));
    return std::nullopt;
  }
  return loaded.settings;
}

int Show(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err, "show takes one FILE");
  const auto settings = ReadRecord(args[1], err);
  if (!settings) return kExitFailure;
  out << RecordJson(*settings);
  return 0;
}

struct ScheduleOptions {
  std::optional<std::int32_t> slot;
  std::int32_t width = kDefaultChartWidth;
};

// "--slot K" and "--width W", each at most once, in either order.
std::optional<std::string> ParseScheduleOptions(const std::vector<std::string>& args, ScheduleOptions& options) {
  bool widthGiven = false;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (option != "--slot" && option != "--width") return "unknown option " + option;
    if (i + 1 == args.size()) return option + " needs a number";
    const auto number = ParseWholeNumber(args[i + 1]);
    if (option == "--slot") {
      if (options.slot) return "--slot given twice";
      if (!number || *number < 0 || *number >= static_cast<std::int32_t>(kMethodSlots)) return "--slot takes 0 to 9";
      options.slot = number;
    } else {
      if (widthGiven) return "--width given twice";
      if (!number || *number < 1 || *number > kWidestChart) {
        return "--width takes 1 to " + std::to_string(kWidestChart);
      }
      options.width = *number;
      widthGiven = true;
    }
  }
  return std::nullopt;
}

int CompileSlot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return Usage(err, "schedule takes a FILE");
  ScheduleOptions options;
  if (const auto problem = ParseScheduleOptions(args, options)) return Usage(err, *problem);
  auto settings = ReadRecord(args[1], err);
  if (!settings) return kExitFailure;
  // The program's own view of a foreign record: the indices it would use.
  CorrectLoadedRecord(*settings);
  const auto slot = static_cast<std::size_t>(options.slot.value_or(settings->CurrentMethod));
  if (slot > settings->LastMethod) {
    return Failure(err, "slot " + std::to_string(slot) + " is not in use; the last slot in use is " +
                            std::to_string(settings->LastMethod));
  }
  const auto right = static_cast<std::int16_t>(kChartLeft + options.width);
  out << ScheduleJson(slot, CompileSchedule(settings->Methods[slot], kChartLeft, right));
  return 0;
}

int Build(const std::vector<std::string>& args, std::ostream& err) {
  if (args.size() != 3) return Usage(err, "build takes a JSON file and a FILE");
  std::ifstream in(args[1], std::ios::binary);
  std::ostringstream document;
  document << in.rdbuf();
  if (!in) return Failure(err, "cannot read " + args[1]);
  const RecordFromJsonResult parsed = RecordFromJson(document.str());
  if (!parsed.settings) return Failure(err, args[1] + ": " + parsed.error);
  const int code = SaveRecordTo(args[2], *parsed.settings);
  if (code != 0) return Failure(err, "cannot write " + args[2] + ": " + ErrorText(code));
  for (const std::string& warning : RecordWarnings(*parsed.settings)) err << "sorvenna-ini: warning: " << warning << '\n';
  return 0;
}

}  // namespace

int RunIniCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    out << kUsage;
    return 0;
  }
  if (command == "show") return Show(args, out, err);
  if (command == "schedule") return CompileSlot(args, out, err);
  if (command == "build") return Build(args, err);
  return Usage(err, "unknown command " + command);
}

}  // namespace sorvenna
