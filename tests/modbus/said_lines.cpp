/*
 * Gathers reported lines under one mutex and hands out copies, so a test can poll while they
 * arrive; the reporter captures this, so the Said must outlive it.
 */
#include "said_lines.h"

#include <QTest>

namespace sorvenna {
namespace {
constexpr int kWaitMs = 10000;
}  // namespace

ModbusBus::Reporter Said::Reporter() {
  return [this](std::string_view line) {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  };
}

std::vector<std::string> Said::Lines() const {
  const std::lock_guard lock(mutex_);
  return lines_;
}

bool Said::WaitFor(std::size_t count) const {
  return QTest::qWaitFor([&] { return Lines().size() >= count; }, kWaitMs);
}

}  // namespace sorvenna
