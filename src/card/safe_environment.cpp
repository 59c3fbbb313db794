#include "card/safe_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace sorvenna {

namespace {

bool AnyValue(std::string_view) { return true; }

// A locale name, never a path to locale files of the caller's making: what
// sudo's env_check lets through.
bool LocaleName(std::string_view value) { return value.find_first_of("/%") == std::string_view::npos; }

// A zone name, or a file of the system's zone database.
bool ZoneName(std::string_view value) {
  if (value.starts_with(':')) value.remove_prefix(1);
  if (value.find("..") != std::string_view::npos) return false;
  return !value.starts_with('/') || value.starts_with("/usr/share/zoneinfo/");
}

// An absolute path without "." or ".." steps; the XDG folders are ignored
// otherwise by the rule that defines them.
bool PlainAbsolutePath(std::string_view value) {
  if (!value.starts_with('/')) return false;
  for (std::size_t start = 1; start <= value.size();) {
    const std::size_t end = std::min(value.find('/', start), value.size());
    const std::string_view step = value.substr(start, end - start);
    if (step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

// Only buses on a local socket: other transports of the bus library start
// a program of the address's choosing (unixexec:) or reach out elsewhere.
bool LocalBusAddress(std::string_view value) {
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t end = std::min(value.find(';', start), value.size());
    if (!value.substr(start, end - start).starts_with("unix:")) return false;
    start = end + 1;
  }
  return !value.empty();
}

// One of the platforms a desktop session runs on, or a list of them to try
// in turn ("wayland;xcb"); not offscreen, minimal or the EGL platforms,
// which load drivers a variable may name.
bool DesktopPlatform(std::string_view value) {
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t end = std::min(value.find(';', start), value.size());
    const std::string_view platform = value.substr(start, end - start);
    if (platform != "xcb" && platform != "wayland") return false;
    start = end + 1;
  }
  return true;
}

struct Kept {
  std::string_view name;
  bool (*acceptable)(std::string_view value);
};

constexpr Kept kKept[] = {
    {"DISPLAY", AnyValue},
    {"WAYLAND_DISPLAY", AnyValue},
    {"XAUTHORITY", AnyValue},
    {"DBUS_SESSION_BUS_ADDRESS", LocalBusAddress},
    {"LANG", LocaleName},
    {"LANGUAGE", LocaleName},
    {"TZ", ZoneName},
    {"HOME", AnyValue},
    {"USER", AnyValue},
    {"LOGNAME", AnyValue},
    {"XDG_RUNTIME_DIR", PlainAbsolutePath},
    {"XDG_SESSION_TYPE", AnyValue},
    {"XDG_CONFIG_HOME", PlainAbsolutePath},
    {"XDG_DATA_HOME", PlainAbsolutePath},
    {"QT_QPA_PLATFORM", DesktopPlatform},
};

bool Acceptable(std::string_view name, std::string_view value) {
  if (name.starts_with("LC_")) return LocaleName(value);
  const auto kept = std::find_if(std::begin(kKept), std::end(kKept), [&](const Kept& k) { return k.name == name; });
  return kept != std::end(kKept) && kept->acceptable(value);
}

}  // namespace

std::vector<std::string> SafeEnvironment(const std::vector<std::string>& given) {
  std::vector<std::string> kept{std::string("PATH=") + kSafePath};
  std::vector<std::string_view> seen{"PATH"};
  for (const std::string& entry : given) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string_view name = std::string_view(entry).substr(0, equals);
    // The first of two entries of one name is the one getenv finds.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    if (Acceptable(name, std::string_view(entry).substr(equals + 1))) kept.push_back(entry);
  }
  return kept;
}

void KeepOnlySafeEnvironment() {
  std::vector<std::string> given;
  for (char** entry = environ; *entry != nullptr; ++entry) given.emplace_back(*entry);
  const std::vector<std::string> kept = SafeEnvironment(given);
  clearenv();
  for (const std::string& entry : kept) {
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
  }
}

}  // namespace sorvenna
