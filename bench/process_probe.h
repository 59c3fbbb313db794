#pragma once

// Starts a Qt program with the first-frame probe loaded into it, on the
// offscreen platform, in a fresh empty directory, and reads what the probe
// reports (see first_frame_probe.cpp).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvenna::bench {

struct ProbeReport {
  long long startUpNs = 0;      // from just before the process was started to its first frame
  long long applicationNs = 0;  // from the same instant to the building of the application object
  long long peakResidentKb = 0;
  long long idleCpuUs = 0;
  long long idleTimerEvents = 0;
  int windowWidth = 0, windowHeight = 0;  // the window's size when the peak memory was taken
  std::map<std::string, long long> timerEventsByClass;
};

// The offscreen platform's one screen; 0 x 0 leaves the platform's own (800 x 600).
struct ScreenSize {
  int width = 0, height = 0;
};

// Empty when the program could not be started or reported nothing. With
// `maximize` the window is maximised after its first frame and the peak
// memory taken at that size.
std::optional<ProbeReport> RunWithProbe(const std::vector<std::string>& command, const std::string& probeLibrary,
                                        int idleMs, ScreenSize screen = {}, bool maximize = false);

}  // namespace sorvenna::bench
