/*
 * Wraps a QTimer whose period is fixed at construction; ticks come only once Start has been
 * called.
 */
#include "platform/window_timer.h"

namespace sorvenna {

WindowTimer::WindowTimer(std::function<void()> tick) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kPeriodMs);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
}

void WindowTimer::Start() { timer_.start(); }
void WindowTimer::Kill() { timer_.stop(); }

}  // namespace sorvenna
