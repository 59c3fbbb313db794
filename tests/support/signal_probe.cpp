// Stands in for the help viewer where a test must know which process got
// the viewer's signal: catches SIGUSR1 (which it may have been started
// with ignored) and says so on SIGUSR2, which it answers by writing
// "<folder of its argument>/report.<pid>" and ending. It marks itself
// ready with "ready.<pid>" there once it listens.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

volatile std::sig_atomic_t signalled = 0;
std::string folder;

void WriteFile(const std::string& name, const char* text) {
  const std::string path = folder + "/" + name + "." + std::to_string(getpid());
  const std::string part = path + ".part";
  const int file = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return;
  [[maybe_unused]] const ssize_t written = write(file, text, std::char_traits<char>::length(text));
  close(file);
  rename(part.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string given = argc > 1 ? argv[1] : ".";
  folder = given.substr(0, given.rfind('/'));
  // Pending standard signals are taken lowest first, and SIGUSR2 waits
  // while SIGUSR1's handler runs: a SIGUSR1 sent before it is seen first.
  struct sigaction caught = {};
  caught.sa_handler = [](int) { signalled = 1; };
  sigemptyset(&caught.sa_mask);
  sigaddset(&caught.sa_mask, SIGUSR2);
  sigaction(SIGUSR1, &caught, nullptr);
  sigemptyset(&caught.sa_mask);
  caught.sa_handler = [](int) {
    WriteFile("report", signalled != 0 ? "signalled" : "not signalled");
    _exit(0);
  };
  sigaction(SIGUSR2, &caught, nullptr);
  WriteFile("ready", "");
  for (;;) pause();
}
