// Loaded into a Qt program with LD_PRELOAD, so that the program runs as it
// is built. At the first frame of its first top-level window the probe takes
// the monotonic time and the peak resident memory, then watches the program
// for an idle spell: the process's CPU time and every timer event delivered
// in it. It writes one line to the file descriptor named by
// FIRST_FRAME_PROBE_FD and ends the process at once, so that nothing is
// saved and nothing waits:
//
//   application_ns <n> first_frame_ns <n> vm_hwm_kb <n> idle_ms <n> idle_cpu_us <n>
//   idle_timer_events <n> [<class>=<n> ...]
//
// application_ns is the monotonic time at which the application object was
// being built, which splits the start-up into loading and window building.
//
// FIRST_FRAME_PROBE_IDLE_MS (default 0) is the length of the idle spell.
// FIRST_FRAME_PROBE_MAXIMIZE=1 maximises the window after its first frame and
// takes the peak memory once it has been painted at that size; the line then
// also holds "window_px <width>x<height>".
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

long long ProcessCpuUs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto us = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1'000'000LL + t.tv_usec; };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

long long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

class FirstFrameProbe final : public QObject {
 public:
  FirstFrameProbe() : applicationNs_(MonotonicNs()) { QCoreApplication::instance()->installEventFilter(this); }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Expose && !seenExpose_) {
      auto* window = qobject_cast<QWindow*>(receiver);
      if (window != nullptr && window->isExposed()) {
        seenExpose_ = true;
        window_ = window;
        // The widget window paints and flushes while it handles the expose,
        // so the frame is out once the event has been delivered.
        QMetaObject::invokeMethod(
            this, [this] { FirstFrame(); }, Qt::QueuedConnection);
      }
    } else if (event->type() == QEvent::Timer && idleStartCpuUs_ >= 0 && receiver != this) {
      ++timerEvents_[receiver->metaObject()->className()];
    }
    return false;
  }

 protected:
  void timerEvent(QTimerEvent*) override { Report(); }

 private:
  void FirstFrame() {
    firstFrameNs_ = MonotonicNs();
    if (EnvInt("FIRST_FRAME_PROBE_MAXIMIZE", 0) != 0) {
      window_->showMaximized();
      // The offscreen platform resizes at once; the repaint at the new size
      // follows through the event loop.
      QTimer::singleShot(kSettleMs, this, [this] { AfterFirstFrame(); });
      return;
    }
    AfterFirstFrame();
  }

  void AfterFirstFrame() {
    peakKb_ = PeakResidentKb();
    idleMs_ = EnvInt("FIRST_FRAME_PROBE_IDLE_MS", 0);
    idleStartCpuUs_ = ProcessCpuUs();
    if (idleMs_ <= 0) {
      Report();
      return;
    }
    startTimer(idleMs_, Qt::PreciseTimer);
  }

  void Report() {
    const long long idleCpuUs = ProcessCpuUs() - idleStartCpuUs_;
    long long timerEvents = 0;
    std::string classes;
    for (const auto& [name, count] : timerEvents_) {
      timerEvents += count;
      classes += " " + name + "=" + std::to_string(count);
    }
    char line[600];
    const int length =
        std::snprintf(line, sizeof line,
                      "application_ns %lld first_frame_ns %lld vm_hwm_kb %lld idle_ms %d idle_cpu_us %lld "
                      "idle_timer_events %lld window_px %dx%d%s\n",
                      applicationNs_, firstFrameNs_, peakKb_, idleMs_, idleCpuUs, timerEvents, window_->width(),
                      window_->height(), classes.c_str());
    const int fd = EnvInt("FIRST_FRAME_PROBE_FD", 1);
    if (length > 0 && write(fd, line, static_cast<std::size_t>(length)) < 0) _exit(3);
    _exit(0);
  }

  static constexpr int kSettleMs = 500;

  long long applicationNs_;
  bool seenExpose_ = false;
  QWindow* window_ = nullptr;
  long long firstFrameNs_ = 0;
  long long peakKb_ = 0;
  int idleMs_ = 0;
  long long idleStartCpuUs_ = -1;
  std::map<std::string, long long> timerEvents_;
};

void InstallProbe() { new FirstFrameProbe; }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
