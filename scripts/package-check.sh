#!/usr/bin/env bash
# Builds the Debian package from a release build, shows its files and control fields, checks it
# with lintian and desktop-file-validate, and runs the extracted program unattended: the bundled
# example installed and uninstalled in a throw-away folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"

build="$here/build/package"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF -DKORVEX_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/korvex_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/korvex_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "no package was made" >&2; exit 1; }

echo "== $(basename "$deb")"
dpkg-deb --contents "$deb"
echo "== control"
dpkg-deb --field "$deb"

echo "== lintian"
lintian --fail-on error "$deb"

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
echo "== desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/korvex.desktop"

echo "== one version: the package, its changelog and the program"
version=$(dpkg-deb --field "$deb" Version)
program_version=$("$work/root/usr/bin/korvex" --version)
changelog_version=$(gzip -dc "$work/root/usr/share/doc/korvex/changelog.gz" | sed -n '1s/^korvex (\([^)]*\)).*/\1/p')
if [ "$program_version" != "korvex $version" ] || [ "$changelog_version" != "$version" ]; then
  echo "versions differ: package $version, program '$program_version', changelog '$changelog_version'" >&2
  exit 1
fi

echo "== the extracted program, unattended"
cp -r "$here/examples/demo" "$work/dist"
cp "$work/root/usr/bin/korvex" "$work/dist/Setup.exe"
mkdir -p "$work/home/.local/share" "$work/home/.config" "$work/home/.cache" "$work/home/.local/state" \
  "$work/tmp" "$work/sys"
printf '[answers]\naccept-licence=yes\ntarget=%s\n' "$work/inst/Demo Notes" > "$work/answers.ini"
sandbox=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ProgramFiles
  HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
  XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state"
  XDG_DATA_DIRS="$work/sys/usr/local/share:$work/sys/usr/share" XDG_CONFIG_DIRS="$work/sys/etc/xdg"
  TMPDIR="$work/tmp" KORVEX_SYSTEM_ROOT="$work/sys" KORVEX_REGISTRY="$work/registry" KORVEX_DELETE_DELAY=0)
"${sandbox[@]}" "$work/dist/Setup.exe" /s "$work/answers.ini" /log="$work/install.log" >/dev/null
[ -x "$work/inst/Demo Notes/Setup.exe" ] || { echo "the example was not installed" >&2; exit 1; }
"${sandbox[@]}" "$work/inst/Demo Notes/Setup.exe" /s >/dev/null
for _ in $(seq 50); do
  [ -e "$work/inst/Demo Notes" ] || break
  sleep 0.2
done
if [ -e "$work/inst/Demo Notes" ]; then
  echo "the uninstall left files behind:" >&2
  ls -la "$work/inst/Demo Notes" >&2
  exit 1
fi
echo "== the distributions made by the packaged program, where the system's Qt is hidden"
bash "$here/scripts/portable-check.sh" "$work/root/usr/bin/korvex" "$work/root/usr/lib/korvex/sfx_tuni.stb"
echo "package check passed: $deb"
