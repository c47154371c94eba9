#!/usr/bin/env bash
# Takes screenshots of the installer's windows under Xvfb, for looking at the layout:
# the installer window in the installer and uninstall layouts (test mode), the readme window,
# the report window and the designer open on the example. Pictures go to build/screenshots/ (or the folder given as $1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/screenshots}
bash "$here/scripts/deps.sh"
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)"; exit 1; }

build="$here/build/run"
cmake -S "$here" -B "$build" -DKORVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex >/dev/null

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  pkill -f "$work/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export KORVEX_SYSTEM_ROOT=$work/sys KORVEX_REGISTRY=$work/registry
unset QT_QPA_PLATFORM
mkdir -p "$out" "$HOME"
sleep 1

# Lays out a distribution in $work/$1 from the example, with setup lines changed by sed expression $2.
dist() {
  mkdir -p "$work/$1"
  cp -a "$here/examples/demo/." "$work/$1/"
  cp "$build/korvex" "$work/$1/Setup.exe"
  [ -z "${2:-}" ] || sed -i "$2" "$work/$1/setdata.ezz"
}
shot() { sleep 1.5; import -window root "$out/$1.png"; echo "$out/$1.png"; }
window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

dist install
(cd "$work/install" && exec ./Setup.exe /t >/dev/null 2>&1) &
running=$!
win=$(window "Demo Notes")
shot installer
xdotool key --window "$win" alt+r
shot readme
xdotool key Escape
sleep 0.5
# The test panel's Report button.
xdotool mousemove --window "$win" 316 330 click 1
shot report
kill "$running" 2>/dev/null || true
sleep 0.5

dist uninstall 's/^SpaceNeed=.*/SpaceNeed=-2048/'
(cd "$work/uninstall" && exec ./Setup.exe /t >/dev/null 2>&1) &
running=$!
window "Demo Notes" >/dev/null
shot uninstall
kill "$running" 2>/dev/null || true
sleep 0.5

# The designer on the example, as an author opens it: "/x" shows the "Edit Design" button.
dist design
(cd "$work/design" && exec ./Setup.exe /x >/dev/null 2>&1) &
design=$!
win=$(window "Demo Notes")
xdotool key --window "$win" alt+d
window "Korvex Design editor" >/dev/null
shot designer
kill "$design" 2>/dev/null || true
