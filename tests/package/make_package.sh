#!/usr/bin/env bash
# make_package.sh CPACK CPACK_CONFIG OUT_DIR: builds the Debian package of
# the build tree once for the package tests and unpacks it as dpkg would
# install it: OUT_DIR/sorvenna.deb, OUT_DIR/control (its control fields) and
# OUT_DIR/root (the files, under usr/).
set -euo pipefail
cpack="$1"
config="$2"
out="$3"
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: the package needs the Debian packages dpkg-dev and file" >&2
    exit 1
  fi
done
rm -rf "$out"
mkdir -p "$out"
umask 022  # the .deb's ar members take cpack's file modes (scripts/package)
if ! "$cpack" --config "$config" -B "$out/cpack" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  exit 1
fi
debs=("$out"/cpack/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "expected one .deb in $out/cpack, found: ${debs[*]}" >&2
  exit 1
fi
mv "${debs[0]}" "$out/sorvenna.deb"
rm -rf "$out/cpack"
dpkg-deb --field "$out/sorvenna.deb" >"$out/control"
dpkg-deb -x "$out/sorvenna.deb" "$out/root"
echo "$(stat -c %s "$out/sorvenna.deb") bytes: $out/sorvenna.deb"
