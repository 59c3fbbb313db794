#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "card/modbus_bus.h"

namespace sorvenna {

// The lines a bus says, gathered from its own thread.
class Said {
 public:
  ModbusBus::Reporter Reporter();
  std::vector<std::string> Lines() const;
  // Waits (up to 10 s) until at least `count` lines are said.
  bool WaitFor(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace sorvenna
