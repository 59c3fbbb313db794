// Stands in for a program whose start is under test: prints, before
// anything else of its own runs, whether the kernel started it dumpable
// (traceable by its user) and whether its effective group is its real one.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

int main() {
  const int dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  std::printf("dumpable %d, own group %s\n", dumpable, getegid() == getgid() ? "yes" : "no");
  return 0;
}
