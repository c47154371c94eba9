# shellcheck shell=bash
# Sourced by the scripts that show the program on Wayland without a screen: start_weston runs
# Debian's weston with its headless back end (which, unlike wlroots compositors, runs as root) on
# a socket of its own, so that a client started with QT_QPA_PLATFORM=wayland and
# WAYLAND_DISPLAY=$weston_socket maps its windows there; stop_weston ends it. start_weston fails
# when weston is missing or does not come up.

start_weston() {
  command -v weston >/dev/null || return 1
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
  fi
  chmod 700 "$XDG_RUNTIME_DIR"
  weston_socket=korvex-$$
  weston --backend=headless-backend.so --socket="$weston_socket" --idle-time=0 \
    >"$XDG_RUNTIME_DIR/weston-$$.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$weston_socket" ] && return 0
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$XDG_RUNTIME_DIR/weston-$$.log" >&2
  return 1
}

stop_weston() {
  [ -n "${weston_pid:-}" ] || return 0
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  weston_pid=
}
