#!/usr/bin/env bash
# Installs the example as a screen reader user would, over the desktop's accessibility interface
# (AT-SPI): keyboard only, every window and box read through the accessibility bus, every control
# checked for a name, a role and a label (scripts/atspi_installer.py does the user's part); then
# opens the designer and checks that its status line is read (scripts/atspi_designer.py).
# Runs under Xvfb with a private D-Bus session; needs python3-pyatspi and at-spi2-core, which it
# installs when missing (with openbox, the window manager it runs under). Not part of the test run; a screenshot of the end goes to
# build/screenshots/atspi-end.png (or the folder given as $1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build/screenshots}

# A private session bus, so the check neither needs nor touches the desktop's own.
if [ -z "${KORVEX_ATSPI_SESSION:-}" ]; then
  bash "$here/scripts/deps.sh"
  missing=()
  for p in python3-pyatspi at-spi2-core dbus openbox; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  KORVEX_ATSPI_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

source "$here/scripts/lib/xsession.sh"
mkdir -p "$out"
# A window manager, which gives the focus back to the window below when a box closes, as on a
# desktop; the accessibility bus, and Qt told to speak on it without a desktop that asks for it.
openbox >/dev/null 2>&1 &
wm=$!
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
trap 'kill "$bus" "$wm" 2>/dev/null || true; cleanup' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
sleep 1

dist "install"
(cd "$work/install" && exec ./Setup.exe >"$work/installer.out" 2>&1) &
installer=$!

# A target with the characters that break careless quoting.
target="$HOME/Demo \$Notes 'x' [1] %d"
status=0
/usr/bin/python3 "$here/scripts/atspi_installer.py" "$target" \
  "$(head -n 1 "$here/examples/demo/Readme.txt")" "$(head -n 1 "$here/examples/demo/License.txt")" || status=$?
import -window root "$out/atspi-end.png" 2>/dev/null || true

# The user's answers must have installed the product where they typed.
for f in notes.sh Readme.txt data/tips.txt Setup.exe; do
  [ -f "$target/$f" ] || { echo "PROBLEM: $target/$f was not installed" >&2; status=1; }
done
for _ in $(seq 50); do kill -0 "$installer" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$installer" 2>/dev/null; then
  echo "PROBLEM: the installer did not end after the last answer" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "The installation went through by keyboard and screen reader alone."

# The designer: its controls and its status line, read as the user saves and checks the design.
dist "design"
(cd "$work/design" && exec ./Setup.exe /x >"$work/designer.out" 2>&1) &
designer=$!
designer_status=0
/usr/bin/python3 "$here/scripts/atspi_designer.py" || designer_status=$?
import -window root "$out/atspi-designer.png" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$designer" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$designer" 2>/dev/null; then
  echo "PROBLEM: the designer did not end after its Close" >&2
  kill "$designer" 2>/dev/null || true
  designer_status=1
fi
[ "$designer_status" -eq 0 ] && echo "The designer's status line was read over the accessibility bus."
[ "$designer_status" -eq 0 ] || status=1
exit "$status"
