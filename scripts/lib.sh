# Shared set-up for the scripts: Debian packages, then configure and build.
# Sourced, not run.
set -euo pipefail

SORVENNA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# ensure_packages PKG...: installs what is missing (as root), or says how.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# dpkg-dev also gives the hardening flags (dpkg-buildflags); help2man makes
# the manual pages, librsvg2-bin the icon's PNG sizes and the run report's
# pictures in the tests; libcap2-bin's setcap gives the privilege tests a
# file capability; locales has the sources localedef makes the German
# locale of the number tests from.
BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev libgl-dev libcap2-bin libgtest-dev libgmock-dev dpkg-dev file fonts-dejavu-core python3 help2man librsvg2-bin locales)
# The program asks libxcb whether its X connection broke; the tests that end
# the X server under a running program start Xvfb and press keys with xdotool.
BUILD_PACKAGES+=(libxcb1-dev xvfb xdotool)
# A dialog's test maps it under a window manager (openbox) and reads what the
# screen shows of it: xwininfo (x11-utils) finds it, ImageMagick's import
# reads the root window's pixels.
BUILD_PACKAGES+=(openbox x11-utils imagemagick)
# The save copies a file's ACL (libacl) and user attributes (libattr); the
# store's tests set ACLs with setfacl and read them with getfacl (acl).
BUILD_PACKAGES+=(libacl1-dev libattr1-dev acl)
# A Modbus relay module as the card goes through libmodbus.
BUILD_PACKAGES+=(libmodbus-dev)
# Every build with the tests compiles the benchmarks (bench/) too, against
# Google Benchmark.
BUILD_PACKAGES+=(libbenchmark-dev)
# The Modbus modules the tests drive: pymodbus (with the serial modules its
# server imports) over TCP, libmodbus's own server over a socat pty pair.
MODBUS_TEST_PACKAGES=(python3-pymodbus python3-serial python3-serial-asyncio socat)
# What the package tests check the .deb with, as Debian's own tools read it;
# debconf, adduser and libcap2-bin are what its maintainer scripts run when
# the test installs it in a throwaway copy of the machine.
PACKAGE_TEST_PACKAGES=(lintian desktop-file-utils appstream man-db debconf adduser)
# What scripts/reproducible clones the tree with and explains a difference
# between two packages with.
REPRODUCIBLE_PACKAGES=(git diffoscope-minimal)
# The virtual display scripts/run opens where there is none: the X server,
# its cookie, a window manager and a VNC server to see it with.
VIRTUAL_DISPLAY_PACKAGES=(xvfb xauth openbox x11vnc)
# What scripts/lint and scripts/tidy hold the sources to the house layout and
# checks with.
LINT_PACKAGES=(clang-format clang-tidy)

# cpp_sources: the C++ files of the project, one a line, from the root.
cpp_sources() {
  (cd "$SORVENNA_ROOT" && find src tools resources tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
}

# build_jobs: how many compile jobs a build runs at once: SORVENNA_JOBS when
# set (a shared machine keeps it low), else one per processor.
build_jobs() {
  local jobs="${SORVENNA_JOBS:-$(nproc)}"
  if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "SORVENNA_JOBS must be a whole number of jobs from 1 up, not '$jobs'" >&2
    exit 2
  fi
  echo "$jobs"
}

# build_preset NAME [TARGET...]: configures once and builds.
build_preset() {
  local preset="$1"; shift
  cd "$SORVENNA_ROOT"
  cmake --preset "$preset" >/dev/null
  local jobs
  jobs="$(build_jobs)"
  if [ $# -gt 0 ]; then
    local target
    for target in "$@"; do cmake --build --preset "$preset" -j "$jobs" --target "$target"; done
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
}
