#!/usr/bin/env bash
# Takes screenshots of the installer's windows under Xvfb, for looking at the layout:
# the installer window in the installer and uninstall layouts (test mode), the readme window,
# the report window and the designer open on the example; at scale 1 and again at the scale
# factors of high-DPI screens, 1.5 and 2 (QT_SCALE_FACTOR). Pictures go to build/screenshots/ (or
# the folder given as $1), named <window>.png, <window>-scale1.5.png, <window>-scale2.png.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/screenshots}
bash "$here/scripts/deps.sh"
# Room for the windows at scale 2.
KORVEX_XVFB_SCREEN=2560x1600x24
source "$here/scripts/lib/xsession.sh"
mkdir -p "$out"

shot() { sleep 1.5; import -window root "$out/$1$suffix.png"; echo "$out/$1$suffix.png"; }

shoot() {
dist "install$suffix"
(cd "$work/install$suffix" && exec ./Setup.exe /t >/dev/null 2>&1) &
running=$!
win=$(window "Demo Notes")
shot installer
xdotool key --window "$win" alt+r
shot readme
xdotool key Escape
sleep 0.5
# The test panel's Report button, where it lies at this scale.
xdotool mousemove --window "$win" "$(awk -v s="$scale" 'BEGIN {print int(316 * s)}')" \
  "$(awk -v s="$scale" 'BEGIN {print int(330 * s)}')" click 1
shot report
kill "$running" 2>/dev/null || true
sleep 0.5

dist "uninstall$suffix" 's/^SpaceNeed=.*/SpaceNeed=-2048/'
(cd "$work/uninstall$suffix" && exec ./Setup.exe /t >/dev/null 2>&1) &
running=$!
window "Demo Notes" >/dev/null
shot uninstall
kill "$running" 2>/dev/null || true
sleep 0.5

# The designer on the example, as an author opens it: "/x" shows the "Edit Design" button.
dist "design$suffix"
(cd "$work/design$suffix" && exec ./Setup.exe /x >/dev/null 2>&1) &
design=$!
win=$(window "Demo Notes")
xdotool key --window "$win" alt+d
window "Korvex Design editor" >/dev/null
shot designer
kill "$design" 2>/dev/null || true
sleep 0.5
}

for scale in 1 1.5 2; do
  suffix=$([ "$scale" = 1 ] && echo "" || echo "-scale$scale")
  export QT_SCALE_FACTOR=$scale
  shoot
done
