/*
 * Runs a program with the probe library preloaded and turns the line it writes into a pipe into a
 * ProbeReport. RunWithProbe makes a temporary directory and a pipe, builds the child's
 * environment, spawns it, reads until the pipe closes, and then reaps the child and removes the
 * directory. Both processes read the monotonic clock, so the child's instants can be set against
 * the moment of spawning.
 */
#include "process_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace sorvenna::bench {

namespace {

constexpr int kReportTimeoutMs = 30'000;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The offscreen platform, on a screen of the size asked for: its settings
// file lies in the program's directory.
std::string Platform(const std::filesystem::path& directory, ScreenSize screen) {
  if (screen.width <= 0 || screen.height <= 0) return "offscreen";
  const std::filesystem::path file = directory / "screen.json";
  std::ofstream(file) << "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " << screen.width
                      << ", \"height\": " << screen.height << ", \"logicalDpi\": 96, \"dpr\": 1}]}\n";
  return "offscreen:configfile=" + file.string();
}

// Our environment without what the probe sets, then the probe's settings.
std::vector<std::string> ProbeEnvironment(const std::string& probeLibrary, const std::string& platform, int writeFd,
                                          int idleMs, bool maximize) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Inherited copies are dropped so that each of these variables reaches the child once, with
    // the value appended below.
    const std::string_view text(*entry);
    if (text.starts_with("LD_PRELOAD=") || text.starts_with("QT_QPA_PLATFORM=") ||
        text.starts_with("FIRST_FRAME_PROBE_")) {
      continue;
    }
    entries.emplace_back(text);
  }
  entries.push_back("QT_QPA_PLATFORM=" + platform);
  entries.push_back("LD_PRELOAD=" + probeLibrary);
  entries.push_back("FIRST_FRAME_PROBE_FD=" + std::to_string(writeFd));
  entries.push_back("FIRST_FRAME_PROBE_IDLE_MS=" + std::to_string(idleMs));
  entries.push_back(std::string("FIRST_FRAME_PROBE_MAXIMIZE=") + (maximize ? "1" : "0"));
  return entries;
}

// Collects text until end of file, an error or a timeout. The timeout applies to each wait, not to
// the whole read. The probe writes only after its idle spell, so start-up and idleMs together must
// fit within it.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, kReportTimeoutMs) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Reads the line as keys followed by values, in whatever order they come. Without a first-frame
// time there is no report.
std::optional<ProbeReport> Parse(const std::string& line, long long spawnNs) {
  std::istringstream words(line);
  std::string key;
  ProbeReport report;
  long long firstFrameNs = -1;
  long long applicationNs = -1;
  long long idleMs = 0;
  while (words >> key) {
    if (key == "application_ns") {
      words >> applicationNs;
    } else if (key == "first_frame_ns") {
      words >> firstFrameNs;
    } else if (key == "vm_hwm_kb") {
      words >> report.peakResidentKb;
    } else if (key == "idle_ms") {
      words >> idleMs;
    } else if (key == "idle_cpu_us") {
      words >> report.idleCpuUs;
    } else if (key == "idle_timer_events") {
      words >> report.idleTimerEvents;
    } else if (key == "window_px") {
      char times = 0;
      // For 3840x2160 the first number stops at the x, which the char takes up before the height
      // is read.
      words >> report.windowWidth >> times >> report.windowHeight;
    } else if (const auto equals = key.find('='); equals != std::string::npos) {
      // A word such as QTimer=3 becomes the entry QTimer with count 3.
      report.timerEventsByClass[key.substr(0, equals)] = std::atoll(key.c_str() + equals + 1);
    }
  }
  if (firstFrameNs < 0) return std::nullopt;
  report.startUpNs = firstFrameNs - spawnNs;
  report.applicationNs = applicationNs - spawnNs;
  return report;
}

}  // namespace

// The child changes directory before its program is executed, and posix_spawn does not search
// PATH, so command[0] should be an absolute path. The command must not be empty.
std::optional<ProbeReport> RunWithProbe(const std::vector<std::string>& command, const std::string& probeLibrary,
                                        int idleMs, ScreenSize screen, bool maximize) {
  char pattern[] = "/tmp/sorvenna-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::nullopt;
  const std::filesystem::path directory(pattern);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  // Only the read end closes on exec. The write end stays open in the child under the number
  // passed in FIRST_FRAME_PROBE_FD.
  fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);

  std::vector<std::string> environment =
      ProbeEnvironment(probeLibrary, Platform(directory, screen), pipeFds[1], idleMs, maximize);
  // These pointers refer into the strings of environment, which must stay unchanged until the
  // spawn.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, pattern);
  // Qt's start-up chatter would only clutter the table.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  const long long spawnNs = MonotonicNs();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end before reading, or ReadAll would see no end of file
  // when the child exits and would sit out the timeout.
  close(pipeFds[1]);

  std::optional<ProbeReport> report;
  if (spawned == 0) {
    report = Parse(ReadAll(pipeFds[0]), spawnNs);
    // A child that gave no report may still be running, and waitpid would then block until it
    // ended by itself.
    if (!report) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }
  close(pipeFds[0]);
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return report;
}

}  // namespace sorvenna::bench
