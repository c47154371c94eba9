#!/usr/bin/env bash
# Installs the Debian packages Korvex needs to build, test and run, when they are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgtest-dev qt6-wayland weston
  zip unzip mscompress zlib1g-dev python3 time
  shellcheck desktop-file-utils xdg-utils libglib2.0-bin gsettings-desktop-schemas
  lintian dpkg-dev
  xvfb x11-apps imagemagick xdotool
  clang libclang-rt-dev
  libsodium-dev liblzma-dev minisign python3-xdg makeself python3-gi gir1.2-glib-2.0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# Several builds may set up at once: wait for the package lock instead of failing on it.
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
