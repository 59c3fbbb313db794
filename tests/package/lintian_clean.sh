#!/usr/bin/env bash
# lintian_clean.sh DEB: runs lintian at its strictest (every tag, pedantic and
# experimental ones too) and fails on any tag that is not overridden by the
# package's own lintian overrides, each of which carries its reason.
set -euo pipefail
deb="$1"
if ! command -v lintian >/dev/null; then
  echo "lintian is missing: the package test needs the Debian package lintian" >&2
  exit 1
fi
status=0
report="$(lintian -EviIL +pedantic "$deb" 2>&1)" || status=$?
if [ "$status" -ne 0 ] || grep -qE '^[EWIPX]: ' <<<"$report"; then
  echo "$report"
  exit 1
fi
echo "lintian: nothing to report on $deb"
