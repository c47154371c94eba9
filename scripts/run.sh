#!/usr/bin/env bash
# Builds Korvex, lays out a fresh distribution folder from the bundled example and starts the
# installer there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"

build="$here/build/run"
cmake -S "$here" -B "$build" -DKORVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex

dist="$build/dist"
rm -rf "$dist"
mkdir -p "$dist"
cp -a "$here/examples/demo/." "$dist/"
cp "$build/korvex" "$dist/Setup.exe"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)."
  echo "Run this from a desktop session, or under Xvfb: xvfb-run -a $0"
  echo "Falling back to the offscreen platform: the installer runs, but no window is visible."
  export QT_QPA_PLATFORM=offscreen
fi
cd "$dist"
exec ./Setup.exe "$@"
