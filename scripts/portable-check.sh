#!/usr/bin/env bash
# Checks that the distributions of the example start where Qt is not installed: makes the ZIP, the
# self-extracting EXE and the disks of examples/demo with the given program, then installs and
# uninstalls each inside a private mount namespace in which every library the program and its
# platform plugins load beyond the desktop's own, and the system's Qt plugins, are hidden under
# /dev/null. Runs unattended (/s), windowed on the offscreen platform, on Wayland (weston without
# a screen) and at scale 2. A library missing from the runtime fails the check. Last, with the
# desktop's own libraries hidden as well, the builder makes every distribution and the ZIP installs
# and uninstalls unattended, while a window says what it lacks. Given the windows' suite on the
# platform (tests/test_platformwindows), it runs its decoration test on Wayland over the runtime
# of the ZIP alone: the installer window, the licence and a question wear their title bars.
#
#   portable-check.sh PROGRAM STUB [WINDOWS-TEST]
#
# Needs root for the mount namespace (as the tests run in CI); without it, says so and skips.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1")
stub=$(realpath "$2")
windows_test=
[ -n "${3:-}" ] && windows_test=$(realpath "$3")

if [ "${KORVEX_PORTABLE_INSIDE:-}" != 1 ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIPPED: the portable check needs a private mount namespace (unshare -m), which needs root here"
    exit 0
  fi
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  export work
  mkdir -p "$work/home/.local/share" "$work/home/.config" "$work/home/.cache" "$work/home/.local/state" \
    "$work/tmp" "$work/sys" "$work/run"
  chmod 700 "$work/run"
  cp -r "$here/examples/demo" "$work/design"
  cp "$program" "$work/design/Setup.exe"
  cp "$stub" "$work/design/sfx_tuni.stb"
  # Disks large enough for the whole example with a test build's program and runtime: one disk.
  sed -i 's/^Source_Size=.*/Source_Size=400000/' "$work/design/setdata.ezz"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state" \
    XDG_DATA_DIRS="$work/sys/usr/local/share:$work/sys/usr/share" XDG_CONFIG_DIRS="$work/sys/etc/xdg" \
    XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" KORVEX_SYSTEM_ROOT="$work/sys" KORVEX_REGISTRY="$work/registry" \
    KORVEX_DELETE_DELAY=0 ASAN_OPTIONS=detect_leaks=0
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ProgramFiles LD_LIBRARY_PATH QT_PLUGIN_PATH

  echo "== the ZIP, made by $program"
  "$program" build zip "$work/design" > "$work/build-zip.log" || { cat "$work/build-zip.log"; exit 1; }
  grep '^Runtime beside Setup.exe' "$work/build-zip.log"
  zip=$(tail -n 1 "$work/build-zip.log")
  manifest="$work/design/korvex-runtime/manifest"

  # What to hide, found independently of the program: the libraries the program and the platform
  # plugins need (read with readelf, found with ldconfig), not descending into those the runtime
  # leaves to the desktop. Each must be in the runtime; its system copy is hidden.
  ldconfig -p > "$work/ld.cache"
  libc=$(ldd /bin/sh | awk '/libc\.so/ {print $3}')
  arch=$(awk -v lib="$(basename "$libc")" '$1 == lib {print $2; exit}' "$work/ld.cache")
  locate() { awk -v lib="$1" -v arch="$arch" '$1 == lib && $2 == arch {print $NF; exit}' "$work/ld.cache"; }
  plugins=$(dirname "$(locate libQt6Core.so.6)")/qt6/plugins
  [ -d "$plugins/platforms" ] || { echo "no Qt plugin folder at $plugins" >&2; exit 1; }
  declare -A desktop=() seen=()
  while read -r word name _; do [ "$word" = desktop ] && desktop[$name]=1; done < "$manifest"
  queue=("$program")
  while read -r word name _; do
    [ "$word" = file ] && [[ $name == plugins/* ]] && queue+=("$plugins/${name#plugins/}")
  done < "$manifest"
  hidden=()
  missing=()
  while [ ${#queue[@]} -gt 0 ]; do
    object=${queue[0]}
    queue=("${queue[@]:1}")
    for needed in $(readelf -d "$object" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      [ -n "${desktop[$needed]:-}" ] || [ -n "${seen[$needed]:-}" ] && continue
      seen[$needed]=1
      found=$(locate "$needed")
      [ -n "$found" ] || { echo "no system copy of $needed" >&2; exit 1; }
      grep -qx "file $needed" "$manifest" || missing+=("$needed")
      hidden+=("$(realpath "$found")")
      queue+=("$found")
    done
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "PROBLEM: the runtime lacks ${missing[*]}" >&2
    exit 1
  fi
  while IFS= read -r -d '' plugin; do hidden+=("$plugin"); done \
    < <(find "$plugins/platforms" "$plugins"/wayland-* "$plugins/platforminputcontexts" -name '*.so' -print0 2>/dev/null)
  printf '%s\n' "${hidden[@]}" | sort -u > "$work/hidden"
  echo "hiding $(wc -l < "$work/hidden") system files"

  # For the last part, a machine without a desktop: every library the runtime leaves to the
  # desktop is hidden too, except those the program file itself loads (the C library, the
  # compiler's run-time and Qt Core's base): the windows library and Qt Gui cannot load there.
  declare -A core=()
  queue=("$program")
  while [ ${#queue[@]} -gt 0 ]; do
    object=${queue[0]}
    queue=("${queue[@]:1}")
    for needed in $(readelf -d "$object" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      [ -n "${core[$needed]:-}" ] && continue
      core[$needed]=1
      found=$(locate "$needed")
      [ -n "$found" ] && queue+=("$found")
    done
  done
  for name in "${!desktop[@]}"; do
    [ -n "${core[$name]:-}" ] && continue
    found=$(locate "$name")
    [ -n "$found" ] && realpath "$found"
  done | sort -u > "$work/desktop-hidden"
  echo "without a desktop: hiding $(wc -l < "$work/desktop-hidden") more system files"

  # The display servers start out here: they load libraries of their own that are hidden inside.
  x11_display=
  source "$here/scripts/lib/xvfb.sh"
  if command -v xdotool >/dev/null && start_xvfb 1024x768x24; then
    x11_display=$xvfb_display
    x11_server=$xvfb_pid  # start_weston below starts a server of its own
    trap 'kill "$x11_server" 2>/dev/null || true; rm -rf -- "$work"' EXIT
  fi
  source "$here/scripts/lib/weston.sh"
  # The desktop shell, where the windows wear the title bars the client draws.
  start_weston desktop || weston_socket=
  export zip program x11_display weston_socket windows_test
  set +e
  KORVEX_PORTABLE_INSIDE=1 unshare -m --propagation private bash "$0" "$@"
  status=$?
  stop_weston
  exit "$status"
fi

# Inside the namespace: nothing of the system's Qt is left.
while IFS= read -r file; do mount --bind /dev/null "$file"; done < "$work/hidden"
status=0
problem() { echo "PROBLEM: $*" >&2; status=1; }

if out=$("$program" --version 2>&1); then
  problem "the system's program still starts with its libraries hidden: $out"
else
  echo "without a runtime: ${out%%$'\n'*}"
fi

answers="$work/answers.ini"
# The characters that break careless quoting, in the folder the product goes to.
target="$work/inst/Demo \$Notes 'x' [1]"
printf '[answers]\naccept-licence=yes\ntarget=%s\n' "$target" > "$answers"

installed() {
  for f in Setup.exe notes.sh Readme.txt data/tips.txt korvex-runtime/manifest korvex-runtime/libQt6Core.so.6 \
    korvex-runtime/plugins/platforms/libqxcb.so; do
    [ -f "$target/$f" ] || { problem "$1: $f was not installed"; return 0; }
  done
}
gone() {
  for _ in $(seq 100); do [ -e "$target" ] || return 0; sleep 0.1; done
  problem "$1: the uninstall left $(cd "$target" && find . | head -n 20 | tr '\n' ' ')"
  rm -rf -- "$target"
  return 0
}
install_s() { # how, then the command
  local how=$1
  shift
  if "$@" /s "$answers" > "$work/last.log" 2>&1; then installed "$how"; else
    problem "$how: the installation ended with status $? ($(tail -n 3 "$work/last.log" | tr '\n' ' '))"
  fi
}
uninstall_s() {
  "$target/Setup.exe" /s > "$work/last.log" 2>&1 || problem "$1: the uninstall ended with status $?"
  gone "$1"
}
# The installed copy's window, started with /u; its questions answered as their Esc key would.
uninstall_window() { # how, then environment settings
  local how=$1
  shift
  env "$@" KORVEX_TEST_DIALOGS=dismiss "$target/Setup.exe" /u > "$work/last.log" 2>&1 ||
    problem "$how: the windowed uninstall ended with status $? ($(tail -n 3 "$work/last.log" | tr '\n' ' '))"
  if grep -E "Could not (load|find) the Qt platform plugin|cannot open shared object|Failed to create" "$work/last.log"; then
    problem "$how: the window did not start cleanly"
  fi
  gone "$how"
}

echo "== the ZIP: unattended, then windowed on the offscreen platform"
mkdir -p "$work/fromzip"
unzip -q "$zip" -d "$work/fromzip"
install_s "zip" "$work/fromzip/Setup.exe"
uninstall_s "zip"
install_s "zip" "$work/fromzip/Setup.exe"
uninstall_window "zip offscreen" QT_QPA_PLATFORM=offscreen
install_s "zip" "$work/fromzip/Setup.exe"
uninstall_window "zip offscreen at scale 2" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2

echo "== two products of one runtime: one copy in the store, each starts through its link"
store="$work/sys/usr/local/lib/korvex/runtimes"
cp -r "$work/fromzip" "$work/fromzip2"
sed -i 's/^ApplicName=.*/ApplicName=Other Notes/' "$work/fromzip2/setdata.ezz"
target2="$work/inst/Other Notes"
printf '[answers]\naccept-licence=yes\ntarget=%s\n' "$target2" > "$work/answers2.ini"
install_s "zip" "$work/fromzip/Setup.exe"
"$work/fromzip2/Setup.exe" /s "$work/answers2.ini" > "$work/last.log" 2>&1 ||
  problem "the second product: the installation ended with status $? ($(tail -n 3 "$work/last.log" | tr '\n' ' '))"
if [ -L "$target/korvex-runtime" ] && [ -L "$target2/korvex-runtime" ] &&
  [ "$(stat -L -c %i "$target/korvex-runtime/libQt6Core.so.6")" = "$(stat -L -c %i "$target2/korvex-runtime/libQt6Core.so.6")" ]; then
  echo "one runtime for both: $(readlink "$target2/korvex-runtime")"
else
  problem "the two products do not share one runtime in the store"
fi
uninstall_s "the first of two products"
[ -n "$(find "$store" -mindepth 1 -maxdepth 1 ! -name .lock)" ] || problem "the first uninstall took the other's runtime"
# The other still starts through its link, windowed and unattended.
first_target=$target
target=$target2
uninstall_window "the second of two products" QT_QPA_PLATFORM=offscreen
target=$first_target
left=
for _ in $(seq 100); do
  left=$(find "$store" -mindepth 1 -maxdepth 1 ! -name .lock)
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || problem "the last uninstall left in the store: $left"

if [ -n "$x11_display" ]; then
  echo "== the ZIP on X11, windowed, by keys"
  display=$x11_display
  # xdotool itself needs xkbcommon, hidden here: it borrows the runtime's.
  xdo() { DISPLAY=$display LD_LIBRARY_PATH="$work/design/korvex-runtime" xdotool "$@"; }
  # Waits for a window named $1 and gives it the keys $2...; fails after 60 seconds.
  keys() {
    local name=$1 id=
    shift
    for _ in $(seq 300); do
      id=$(xdo search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
      sleep 0.2
    done
    [ -n "$id" ] || { problem "X11: no window \"$name\""; return 1; }
    xdo windowfocus --sync "$id" key --clearmodifiers "$@"
  }
  (cd "$work/fromzip" && DISPLAY=$display QT_QPA_PLATFORM=xcb exec ./Setup.exe > "$work/x11.log" 2>&1) &
  setup=$!
  keys "Demo Notes" alt+i ctrl+a &&
    xdo type --delay 2 "$target" &&
    keys "Demo Notes" alt+s &&
    keys "License.txt" alt+a &&      # the licence, accepted
    keys "Confirm" Return &&         # install this application: Yes
    keys "SETUP" Return &&           # "Installation done !"
    keys "Confirm" Escape || true    # run the application: No
  for _ in $(seq 100); do kill -0 "$setup" 2>/dev/null || break; sleep 0.2; done
  kill "$setup" 2>/dev/null && problem "X11: the installer did not end: $(tail -n 3 "$work/x11.log")"
  installed "zip on X11"
  (DISPLAY=$display QT_QPA_PLATFORM=xcb exec "$target/Setup.exe" /u > "$work/x11.log" 2>&1) &
  setup=$!
  keys "SETUP Info" Return ||  # "Uninstall finished OK."
    echo "the uninstaller's output: $(tail -n 5 "$work/x11.log")" >&2
  for _ in $(seq 100); do kill -0 "$setup" 2>/dev/null || break; sleep 0.2; done
  kill "$setup" 2>/dev/null && problem "X11: the uninstaller did not end"
  wait "$setup" 2>/dev/null || echo "the uninstaller ended with status $?" >&2
  gone "zip on X11"
else
  echo "SKIPPED: X11 (Xvfb or xdotool is not installed)"
fi

echo "== the EXE, made by the portable copy in the design folder from its own runtime"
"$work/design/Setup.exe" build exe "$work/design" > "$work/build-exe.log" 2>&1 ||
  { cat "$work/build-exe.log"; problem "the portable program did not make the EXE"; }
exe=$(tail -n 1 "$work/build-exe.log")
if [ -f "$exe" ]; then
  install_s "exe" "$exe"
  uninstall_window "exe offscreen" QT_QPA_PLATFORM=offscreen
  # An EXE whose runtime lost a library says so before anything starts.
  cp "$zip" "$work/broken.zip"
  zip -q -d "$work/broken.zip" korvex-runtime/libQt6Gui.so.6
  cat "$work/design/sfx_tuni.stb" "$work/broken.zip" > "$work/broken.exe"
  chmod +x "$work/broken.exe"
  set +e
  "$work/broken.exe" /s "$answers" > "$work/last.log" 2>&1
  code=$?
  set -e
  if [ "$code" -ne 2 ] || ! grep -q 'libQt6Gui.so.6' "$work/last.log"; then
    problem "an EXE without libQt6Gui.so.6 ended with status $code: $(cat "$work/last.log")"
  else
    echo "a damaged runtime: $(head -n 1 "$work/last.log")"
  fi
  [ ! -e "$target" ] || problem "the damaged EXE installed something"
fi

echo "== the disks, made by the portable copy"
"$work/design/Setup.exe" build disks "$work/design" > "$work/build-disks.log" 2>&1 ||
  { cat "$work/build-disks.log"; problem "the portable program did not make the disks"; }
disk1="$(tail -n 1 "$work/build-disks.log")/disk1"
install_s "disks" "$disk1/Setup.exe"
uninstall_s "disks"

if [ -n "$weston_socket" ]; then
  echo "== Wayland: weston without a screen"
  wayland=(QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$weston_socket")
  install_s "zip" "$work/fromzip/Setup.exe"
  uninstall_window "zip on Wayland" "${wayland[@]}" QT_DEBUG_PLUGINS=1
  # The title bar comes from the runtime alone: the buffer integration and the decoration load.
  for plugin in wayland-graphics-integration-client/libqt-plugin-wayland-egl.so wayland-decoration-client/libbradient.so; do
    # Named through the installation's link, or where it leads in the runtime store.
    grep -qE "(korvex-runtime|korvex/runtimes/[0-9a-f]{64})/plugins/$plugin\" loaded library" "$work/last.log" ||
      problem "Wayland: $plugin did not load from the runtime: $(grep -i -m 3 'fail' "$work/last.log" | tr '\n' ' ')"
  done
  install_s "zip" "$work/fromzip/Setup.exe"
  uninstall_window "zip on Wayland at scale 2" "${wayland[@]}" QT_SCALE_FACTOR=2
  if [ -n "$windows_test" ]; then
    # The windows themselves on the ZIP's runtime and nothing else (no run path of its own leads
    # the suite elsewhere): their frames are larger than their contents, so there is a title bar
    # to move them by and a close button, drawn by the runtime's decoration plugin.
    runtime="$work/fromzip/korvex-runtime"
    if env "${wayland[@]}" KORVEX_WESTON_SHELL=desktop LD_LIBRARY_PATH="$runtime" QT_PLUGIN_PATH="$runtime/plugins" \
      QT_DEBUG_PLUGINS=1 "$windows_test" --gtest_filter='*WearTheirDecorationOnWayland' > "$work/decorations.log" 2>&1 &&
      grep -q '^\[  PASSED  \] 1 test' "$work/decorations.log" && ! grep -q '^\[  SKIPPED \]' "$work/decorations.log"; then
      grep -q "korvex-runtime/plugins/wayland-decoration-client/libbradient.so\" loaded library" "$work/decorations.log" ||
        problem "Wayland: the windows' title bars did not come from the runtime's decoration plugin"
      echo "the installer window, the licence and a question wear their title bars on the runtime alone"
    else
      problem "Wayland: the windows lack their title bars on the runtime alone: $(grep -E -m 5 'Failure|SKIPPED|error|cannot' "$work/decorations.log" | tr '\n' ' ')"
    fi
  fi
else
  echo "SKIPPED: Wayland (weston is not installed or did not start)"
fi

echo "== without a desktop: the desktop's libraries hidden as well"
while IFS= read -r file; do mount --bind /dev/null "$file"; done < "$work/desktop-hidden"
builder="$work/design/Setup.exe"
cp -r "$here/examples/demo" "$work/headless"
rm -f "$work/headless/setdata.ezz"
for kind in design zip exe disks; do
  folder=$work/design
  [ "$kind" = design ] && folder=$work/headless
  if "$builder" build "$kind" "$folder" > "$work/headless-$kind.log" 2>&1; then
    echo "build $kind: $(tail -n 1 "$work/headless-$kind.log")"
  else
    problem "without a desktop, build $kind ended with status $? ($(tail -n 3 "$work/headless-$kind.log" | tr '\n' ' '))"
  fi
done
headless_zip=$(tail -n 1 "$work/headless-zip.log")
mkdir -p "$work/headless-zip"
unzip -q "$headless_zip" -d "$work/headless-zip"
# The distribution's Qt Gui and Widgets are there as files (the installation copies them), but
# cannot load without the desktop's libraries: the unattended run must never need them.
install_s "zip without a desktop" "$work/headless-zip/Setup.exe"
uninstall_s "zip without a desktop"
set +e
QT_QPA_PLATFORM=offscreen "$work/headless-zip/Setup.exe" > "$work/last.log" 2>&1
code=$?
set -e
if [ "$code" -ne 1 ] || ! grep -q 'the windows cannot be shown' "$work/last.log"; then
  problem "a window without a desktop ended with status $code: $(head -n 5 "$work/last.log")"
else
  echo "a window without a desktop: $(grep -m 1 -A 1 'the windows cannot be shown' "$work/last.log" | tr '\n' ' ')"
fi

[ "$status" -eq 0 ] && echo "portable check passed: the distributions start with the system's Qt hidden"
exit "$status"
