#pragma once

// Work run in a forked child: as another, unprivileged user where the test
// needs one (as an operator's machine is, not as CI's root), and under a
// deadline, so that a call that blocks fails the test instead of hanging it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvenna {

struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary groups
};

// Ids no account on this machine has, for made-up users and a shared group.
uid_t UnusedUid(uid_t from);
gid_t UnusedGid(gid_t from);

// Why users cannot be switched here (not root), or empty when they can.
std::string WhyNoUserSwitch();
// Why a made-up user cannot be given the built file at `path` here: users
// cannot be switched, or a folder on the way does not let others through (a
// checkout under `mktemp -d`, which is 0700); empty when it can.
std::string WhyNoOtherUserReaches(const std::filesystem::path& path);

// Runs `work` in a child, as `as` when given (with umask 022), killed after
// `deadlineSeconds`. The child's exit status (work's result), or 128 + the
// signal that ended it.
int RunInChild(const std::function<int()>& work, const std::optional<Identity>& as = std::nullopt,
               unsigned deadlineSeconds = 20);

}  // namespace sorvenna
