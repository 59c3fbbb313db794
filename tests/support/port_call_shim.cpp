// Preloaded into a program under test (LD_PRELOAD), this records the port
// permission calls the program makes and the programs it executes, one line
// each, in the file SORVENNA_PORT_LOG names:
//   <pid> ioperm <first port, hex> <count> <on>
//   <pid> execv <path>
// ioperm answers as a kernel that grants everything, so the program goes on
// as it would with the ports, on any machine and without privilege; it must
// then touch no port, which the program does not before Run.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Only calls that are safe in a child between fork and exec.
void Record(const char* line, int length) {
  const char* path = std::getenv("SORVENNA_PORT_LOG");
  if (path == nullptr || length <= 0) return;
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return;
  [[maybe_unused]] const ssize_t written = write(file, line, static_cast<std::size_t>(length));
  close(file);
}

}  // namespace

extern "C" int ioperm(unsigned long from, unsigned long num, int turnOn) {
  char line[96];
  const int length =
      std::snprintf(line, sizeof line, "%d ioperm 0x%lX %lu %d\n", static_cast<int>(getpid()), from, num, turnOn);
  Record(line, length);
  return 0;
}

extern "C" int execv(const char* path, char* const argv[]) {
  char line[4200];
  const int length = std::snprintf(line, sizeof line, "%d execv %s\n", static_cast<int>(getpid()), path);
  Record(line, length);
  using Exec = int (*)(const char*, char* const[]);
  const auto real = reinterpret_cast<Exec>(dlsym(RTLD_NEXT, "execv"));
  return real(path, argv);
}
