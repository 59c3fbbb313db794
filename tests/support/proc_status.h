#pragma once

// One number from a process's status in /proc: a capability set, a signal
// mask (both hexadecimal) or a flag such as NoNewPrivs.

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace sorvenna {

inline std::optional<std::uint64_t> ProcStatusField(pid_t pid, const std::string& field, int base = 16) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = field + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size()), nullptr, base);
  }
  return std::nullopt;
}

}  // namespace sorvenna
