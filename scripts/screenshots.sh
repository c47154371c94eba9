#!/usr/bin/env bash
# Takes screenshots of the installer's windows under Xvfb, for looking at the layout:
# the installer window in the installer and uninstall layouts (test mode), the readme window,
# the report window and the designer open on the example; at scale 1 and again at the scale
# factors of high-DPI screens, 1.5 and 2 (QT_SCALE_FACTOR); and on Wayland (weston) at scale 1 and
# 2, the installer, the licence and a question with their title bars. Pictures go to
# build/screenshots/ (or the folder given as $1), named <window>.png, <window>-scale1.5.png,
# <window>-scale2.png.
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

# On Wayland: weston runs as a window of this display (its X11 back end, its desktop shell, which
# leaves the title bars to the clients), and the installer on it shows the title bars it draws
# itself, over the installer window the licence and the question, as a user goes through them.
# Keys go to weston's window, which hands them to the window that has the keyboard.
shoot_wayland() {
  local socket=korvex-shots-$$ running weston_window
  command -v weston >/dev/null || { echo "SKIPPED: Wayland (weston is not installed)"; return 0; }
  mkdir -p "$work/run"
  chmod 700 "$work/run"
  local width=1280 height=960
  [ "$scale" = 1 ] || { width=2400; height=1560; }
  XDG_RUNTIME_DIR=$work/run weston --backend=x11-backend.so --use-pixman --width=$width --height=$height \
    --socket="$socket" --idle-time=0 >"$work/weston.log" 2>&1 &
  local weston=$!
  for _ in $(seq 100); do [ -S "$work/run/$socket" ] && break; sleep 0.1; done
  weston_window=$(xdotool search --sync --onlyvisible --class weston | head -n 1)
  dist "wayland$suffix"
  (cd "$work/wayland$suffix" && XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket \
    exec ./Setup.exe >/dev/null 2>&1) &
  running=$!
  # Typed keys (XTEST) reach weston through the X keyboard focus; keys sent to a window do not.
  xdotool windowfocus --sync "$weston_window"
  sleep 3
  wshot() { sleep 1.5; import -window "$weston_window" "$out/$1$suffix.png"; echo "$out/$1$suffix.png"; }
  wshot wayland-installer
  xdotool key alt+s
  wshot wayland-licence
  xdotool key alt+a
  wshot wayland-question
  xdotool key Escape
  sleep 0.5
  kill "$running" "$weston" 2>/dev/null || true
  wait "$weston" 2>/dev/null || true
}

for scale in 1 1.5 2; do
  suffix=$([ "$scale" = 1 ] && echo "" || echo "-scale$scale")
  export QT_SCALE_FACTOR=$scale
  shoot
  [ "$scale" = 1.5 ] || shoot_wayland
done
