/*
 * Runs a function in a forked child under an alarm, optionally as another user, and folds its
 * ending into one int. The id searches supply made-up users. The reason functions tell a test
 * beforehand whether the switch can work.
 */
#include "support/child_run.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace sorvenna {

uid_t UnusedUid(uid_t from) {
  while (getpwuid(from) != nullptr) ++from;
  return from;
}

gid_t UnusedGid(gid_t from) {
  while (getgrgid(from) != nullptr) ++from;
  return from;
}

std::string WhyNoUserSwitch() {
  return geteuid() == 0 ? std::string()
                        : "switching users needs root; this test runs as uid " + std::to_string(geteuid());
}

std::string WhyNoOtherUserReaches(const std::filesystem::path& path) {
  if (std::string why = WhyNoUserSwitch(); !why.empty()) return why;
  // The root is its own parent, which ends the climb.
  for (std::filesystem::path folder = std::filesystem::absolute(path).parent_path();; folder = folder.parent_path()) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      return "other users cannot pass " + folder.string() + " to reach " + path.string() +
             "; clone into a folder others may enter";
    }
    if (folder == folder.parent_path()) return {};
  }
}

namespace {

bool BecomeUser(const Identity& as) {
  // Groups go first, since a process that has given up uid 0 may no longer change them.
  return setgroups(as.groups.size(), as.groups.data()) == 0 && setresgid(as.gid, as.gid, as.gid) == 0 &&
         setresuid(as.uid, as.uid, as.uid) == 0;
}

}  // namespace

int RunInChild(const std::function<int()>& work, const std::optional<Identity>& as, unsigned deadlineSeconds) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // A child still blocked then dies of SIGALRM (14), which the parent returns as 142.
    alarm(deadlineSeconds);
    if (as) {
      umask(022);
      if (!BecomeUser(*as)) _exit(125);
    }
    // Skips exit handlers and buffered output copied from the parent.
    _exit(work());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace sorvenna
