#!/usr/bin/env bash
# Builds Korvex, lays out a fresh distribution folder from the bundled example and starts the
# installer there; without a display, installs and uninstalls the example unattended in a sandbox
# and prints the report logs.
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

cd "$dist"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  exec ./Setup.exe "$@"
fi

# No display: a window would wait for ever where nobody sees it. Without arguments the example is
# installed and uninstalled unattended instead, in a sandbox of its own (home, menus, registry and
# system folders below a temporary folder), and the report logs are printed.
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)."
if [ $# -gt 0 ]; then
  echo "The installer's window needs one: run this from a desktop session, or under Xvfb: xvfb-run -a bash $0 $*" >&2
  exit 2
fi
echo "Installing and uninstalling the example unattended (Setup.exe /s) in a sandbox instead;"
echo "for the window, run this from a desktop session or under Xvfb: xvfb-run -a bash $0"
sandbox=$(mktemp -d)
trap 'rm -rf -- "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/sys" "$sandbox/tmp"
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/home/.local/share" XDG_CONFIG_HOME="$sandbox/home/.config" \
  XDG_CACHE_HOME="$sandbox/home/.cache" XDG_STATE_HOME="$sandbox/home/.local/state" \
  XDG_DATA_DIRS="$sandbox/sys/usr/share" XDG_CONFIG_DIRS="$sandbox/sys/etc/xdg" TMPDIR="$sandbox/tmp" \
  KORVEX_SYSTEM_ROOT="$sandbox/sys" KORVEX_REGISTRY="$sandbox/registry" KORVEX_DELETE_DELAY=0
unset ProgramFiles
target="$sandbox/installed/Demo Notes"
printf '[answers]\naccept-licence=yes\ntarget=%s\nrun-application=no\n' "$target" > "$sandbox/install.ini"
printf '[answers]\nuninstall-application=yes\nremove-chosen-group=yes\n' > "$sandbox/uninstall.ini"
echo
echo "== ./Setup.exe /s (the installation)"
status=0
./Setup.exe /s "$sandbox/install.ini" || status=$?
if [ "$status" -eq 0 ]; then
  echo
  echo "== $target/Setup.exe /s (the uninstall)"
  "$target/Setup.exe" /s "$sandbox/uninstall.ini" || status=$?
  # The installed copy removes its own folder once it has ended.
  for _ in $(seq 50); do [ -e "$target" ] || break; sleep 0.1; done
fi
exit "$status"
