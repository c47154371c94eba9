#!/usr/bin/env bash
# Takes screenshots of the installer's windows under Xvfb, for looking at the layout:
# the installer window in the installer and uninstall layouts (test mode), the readme window,
# the report window and the designer open on the example. Pictures go to build/screenshots/ (or the folder given as $1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/screenshots}
bash "$here/scripts/deps.sh"
source "$here/scripts/lib/xsession.sh"
mkdir -p "$out"

shot() { sleep 1.5; import -window root "$out/$1.png"; echo "$out/$1.png"; }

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
