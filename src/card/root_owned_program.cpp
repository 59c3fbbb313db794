/*
 * Walks an absolute path from the root folder one name at a time, opening each step relative to
 * the descriptor of the folder just checked. Each opened step goes through fstat and WhatIsWrong
 * before the next name is looked up, so the checks bear on the opened object, not on its name. The
 * last descriptor is closed on refusal and handed to the caller on success, for
 * ExecuteRootOwnedProgram to run.
 */
#include "card/root_owned_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace sorvenna {

namespace {

// Why a step of the path is not root's alone; empty when it is.
std::string NotRootsAlone(const struct stat& step, bool folder) {
  if (step.st_uid != 0) return "is not owned by root";
  const bool othersWrite = (step.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // A sticky folder of mode 1777 passes, one of mode 0775 does not; the file itself gets no such
  // exception.
  if (othersWrite && !(folder && (step.st_mode & S_ISVTX) != 0)) return "may be written by others than root";
  return {};
}

std::string WhatIsWrong(const struct stat& step, bool last) {
  if (S_ISLNK(step.st_mode)) return "is a symbolic link";
  if (!last && !S_ISDIR(step.st_mode)) return "is not a folder";
  if (last && !S_ISREG(step.st_mode)) return "is not a regular file";
  if (std::string owner = NotRootsAlone(step, !last); !owner.empty()) return owner;
  if (last && (step.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "is not executable";
  return {};
}

// Empty names are skipped: "/usr//bin/" gives "usr" and "bin".
std::vector<std::string_view> StepsOf(std::string_view path) {
  std::vector<std::string_view> steps;
  for (std::size_t start = 0; start < path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) steps.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

RootOwnedProgram Refused(int descriptor, const std::string& reached, const std::string& why) {
  if (descriptor >= 0) close(descriptor);
  return {-1, 0, reached + ": " + why};
}

RootOwnedProgram NotOpened(int descriptor, const std::string& reached) {
  // Saved first, since the close in Refused may overwrite errno.
  const int error = errno;
  RootOwnedProgram refused = Refused(descriptor, reached, std::strerror(error));
  refused.error = error;
  return refused;
}

}  // namespace

RootOwnedProgram OpenRootOwnedProgram(const std::string& path) {
  if (!path.starts_with('/')) return {-1, 0, path + ": not an absolute path"};
  const std::vector<std::string_view> steps = StepsOf(path);
  int current = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string reached = "/";
  struct stat step = {};
  if (current < 0 || fstat(current, &step) != 0) return NotOpened(current, reached);
  // The path "/" has no steps, so the root folder counts as the last one and is refused as not a
  // regular file.
  if (std::string why = WhatIsWrong(step, steps.empty()); !why.empty()) return Refused(current, reached, why);
  for (std::size_t index = 0; index < steps.size(); ++index) {
    const std::string name(steps[index]);
    reached += (reached.size() > 1 ? "/" : "") + name;
    if (name == "." || name == "..") return Refused(current, reached, "a step back or in place");
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing, which lets WhatIsWrong see it
    // and name it.
    const int next = openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    close(current);
    current = next;
    if (current < 0 || fstat(current, &step) != 0) return NotOpened(current, reached);
    if (std::string why = WhatIsWrong(step, index + 1 == steps.size()); !why.empty()) {
      return Refused(current, reached, why);
    }
  }
  return {current, 0, {}};
}

void ExecuteRootOwnedProgram(const RootOwnedProgram& program, char* const* argv) {
  execveat(program.descriptor, "", argv, environ, AT_EMPTY_PATH);
}

}  // namespace sorvenna
