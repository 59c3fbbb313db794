#pragma once

#include <QTimer>
#include <functional>

namespace sorvenna {

// The window's one timer: 55 ms, precise. Starting it while it runs starts
// its period afresh, as setting the same timer id again did.
class WindowTimer final {
 public:
  static constexpr int kPeriodMs = 55;

  explicit WindowTimer(std::function<void()> tick);

  void Start();
  void Kill();
  bool Running() const { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace sorvenna
