# shellcheck shell=bash
# Sourced by the scripts that need a virtual X display. start_xvfb SCREEN starts Xvfb on a display
# number it picks itself (-displayfd: never one another server holds) and returns once the server
# takes connections, with $xvfb_display and $xvfb_pid set; it fails when Xvfb is missing or does
# not come up. -noreset: by default the server resets whenever its last client leaves, and a
# program that connects in that moment is refused, which made the runs one after another flaky.

start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  local screen=${1:-1024x768x24} numberfile
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$screen" 3>"$numberfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  xvfb_display=
  for _ in $(seq 100); do
    if [ -s "$numberfile" ]; then
      xvfb_display=:$(tr -dc 0-9 < "$numberfile")
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f -- "$numberfile"
  [ -n "$xvfb_display" ] && [ "$xvfb_display" != : ] && return 0
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  return 1
}
