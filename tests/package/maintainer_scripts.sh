#!/usr/bin/env bash
# maintainer_scripts.sh DEB: installs, reconfigures, upgrades, removes and
# purges the package with the real dpkg and debconf, for both answers to the
# card question, in a throwaway copy of this machine: a private mount
# namespace with the root file system under an overlay whose changes go to a
# tmpfs, entered with chroot. Nothing reaches the machine itself (its dpkg
# database, /etc/group, debconf's answers). Exits 77 (skipped) where the
# machine does not allow that, saying why.
set -euo pipefail

skip() {
  echo "skipped: $*; the maintainer scripts were not run" >&2
  exit 77
}

if [ "${1:-}" != --inside ]; then
  deb="$1"
  [ "$(id -u)" -eq 0 ] || skip "a private mount namespace and chroot need root"
  for tool in unshare chroot setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
  grep -qw overlay /proc/filesystems || skip "the kernel offers no overlay file system"
  unshare --mount --propagation private true 2>/dev/null || skip "no private mount namespace can be made here"
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  status=0
  unshare --mount --propagation private bash "$0" --inside "$deb" "$scratch" || status=$?
  exit "$status"
fi

deb="$2"
scratch="$3"
mount -t tmpfs tmpfs "$scratch"
mkdir -p "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root" ||
  { echo "skipped: the root file system cannot be the lower layer of an overlay here" >&2; exit 77; }
root="$scratch/root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
cp "$deb" "$root/tmp/sorvenna.deb"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
answer() { echo "sorvenna sorvenna/card-group boolean $1" | in_root debconf-set-selections; }
launcher=/usr/bin/sorvenna-card
operator=64126

expect_the_group_drives_the_card() {
  local what="$1" gid
  gid="$(in_root getent group sorvenna | cut -d: -f3)" || fail "$what: no group sorvenna"
  [ "$gid" -lt 1000 ] || fail "$what: sorvenna is no system group (gid $gid)"
  [ "$(in_root stat -c '%a %U %G' "$launcher")" = "2750 root sorvenna" ] ||
    fail "$what: the launcher is $(in_root stat -c '%a %U %G' "$launcher"), not 2750 root sorvenna"
  in_root getcap "$launcher" | grep -q 'cap_sys_rawio=ep' || fail "$what: the launcher carries no cap_sys_rawio=ep"
  # Through env: setpriv itself executes its command before it has given up root's file rights.
  in_root setpriv --reuid=$operator --regid=$operator --groups="$gid" env "$launcher" --version >/dev/null ||
    fail "$what: a member of the group cannot run the launcher"
  if in_root setpriv --reuid=$operator --regid=$operator --clear-groups env "$launcher" --version >/dev/null 2>&1; then
    fail "$what: an operator outside the group can run the launcher"
  fi
  echo "$what: $launcher is 2750 root:sorvenna with cap_sys_rawio=ep; members run it, others cannot"
}

expect_nobody_gets_the_capability() {
  local what="$1"
  [ "$(in_root stat -c '%a %U %G' "$launcher")" = "755 root root" ] ||
    fail "$what: the launcher is $(in_root stat -c '%a %U %G' "$launcher"), not 755 root root"
  [ -z "$(in_root getcap "$launcher")" ] || fail "$what: the launcher still carries $(in_root getcap "$launcher")"
  echo "$what: $launcher is 0755 root:root without a capability"
}

# dpkg's triggers (manual pages, icon caches) are no part of this package's scripts.
install_package() { in_root dpkg --no-triggers -i /tmp/sorvenna.deb >/dev/null; }

in_root dpkg -s sorvenna >/dev/null 2>&1 && fail "sorvenna is already installed on this machine; its copy would not start clean"

install_package
expect_nobody_gets_the_capability "install, not asked (the default)"
# The card locks: only the group may make one, whatever the answer.
[ "$(in_root stat -c '%a %U %G' /run/lock/sorvenna)" = "3775 root sorvenna" ] ||
  fail "install: the lock folder is $(in_root stat -c '%a %U %G' /run/lock/sorvenna 2>&1), not 3775 root sorvenna"
echo "install: /run/lock/sorvenna is 3775 root:sorvenna"

answer true
in_root dpkg-reconfigure sorvenna
expect_the_group_drives_the_card "reconfigured, enabled"

install_package
expect_the_group_drives_the_card "upgraded (the same version again), still enabled"

answer false
in_root dpkg-reconfigure sorvenna
expect_nobody_gets_the_capability "reconfigured, not enabled"

answer true
install_package
expect_the_group_drives_the_card "upgraded after enabling"

in_root dpkg --no-triggers -r sorvenna >/dev/null
[ ! -e "$root$launcher" ] || fail "remove: the launcher is still there"
in_root getent group sorvenna >/dev/null || fail "remove: the group went with the package"
echo "remove: the launcher and its capability are gone; the group stays"

in_root dpkg --no-triggers -P sorvenna >/dev/null
[ -z "$(in_root debconf-show sorvenna)" ] || fail "purge: debconf still holds $(in_root debconf-show sorvenna)"
echo "purge: the answer is forgotten"
