# shellcheck shell=bash disable=SC2154
# Sourced by the scripts that run the program on a virtual X display (screenshots, the
# screen-reader check). Expects $here (the checkout). Builds the program into build/run, starts
# Xvfb, and gives the program a private home, menus and registry below a fresh $work folder,
# all removed again at exit.

command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)"; exit 1; }

build="$here/build/run"
cmake -S "$here" -B "$build" -DKORVEX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex >/dev/null

work=$(mktemp -d)
source "$here/scripts/lib/xvfb.sh"
start_xvfb "${KORVEX_XVFB_SCREEN:-1024x768x24}" || { echo "Xvfb did not start"; exit 1; }
display=$xvfb_display
x_server=$xvfb_pid  # its own: a compositor started later starts a server of its own
cleanup() {
  kill "$x_server" 2>/dev/null || true
  pkill -f "$work/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export KORVEX_SYSTEM_ROOT=$work/sys KORVEX_REGISTRY=$work/registry
unset QT_QPA_PLATFORM
mkdir -p "$HOME"

# Lays out a distribution in $work/$1 from the example, with setup lines changed by sed expression $2.
dist() {
  mkdir -p "$work/$1"
  cp -a "$here/examples/demo/." "$work/$1/"
  cp "$build/korvex" "$work/$1/Setup.exe"
  [ -z "${2:-}" ] || sed -i "$2" "$work/$1/setdata.ezz"
}
# The id of the first visible window named $1, once it shows.
window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
