# shellcheck shell=bash
# Sourced by the scripts that show the program on Wayland without a screen: start_weston runs
# Debian's weston (which, unlike wlroots compositors, runs as root) on a socket of its own, so that
# a client started with QT_QPA_PLATFORM=wayland and WAYLAND_DISPLAY=$weston_socket maps its windows
# there; stop_weston ends it. With Xvfb at hand weston runs in a virtual X display (its X11 back
# end), which gives it a seat with a keyboard, so windows get the keyboard focus as on a desktop;
# otherwise its headless back end, where windows map but nothing has the keyboard. The X11 back
# end runs the kiosk shell, which shows every window full-screen and so without a title bar;
# `start_weston desktop` runs the headless back end with weston's desktop shell, where windows
# keep their size and wear the decorations the client draws. $weston_shell says which it is.
# start_weston fails when weston is missing or does not come up.

start_weston() {
  local want=${1:-}
  command -v weston >/dev/null || return 1
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
  fi
  chmod 700 "$XDG_RUNTIME_DIR"
  weston_socket=korvex-$$
  weston_xvfb=
  local backend=(--backend=headless-backend.so --width=1600 --height=1200)
  local display=
  weston_shell=desktop
  # shellcheck source=scripts/lib/xvfb.sh
  source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
  if [ "$want" != desktop ] && start_xvfb 1280x1024x24; then
    weston_shell=kiosk
    display=$xvfb_display
    weston_xvfb=$xvfb_pid
    backend=(--backend=x11-backend.so --use-pixman --width=1200 --height=1000 --shell=kiosk-shell.so)
  fi
  DISPLAY=$display weston "${backend[@]}" --socket="$weston_socket" --idle-time=0 \
    >"$XDG_RUNTIME_DIR/weston-$$.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$weston_socket" ] && return 0
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$XDG_RUNTIME_DIR/weston-$$.log" >&2
  stop_weston
  return 1
}

stop_weston() {
  [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  [ -n "${weston_xvfb:-}" ] && kill "$weston_xvfb" 2>/dev/null && wait "$weston_xvfb" 2>/dev/null
  weston_pid=
  weston_xvfb=
  return 0
}
