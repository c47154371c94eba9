#!/usr/bin/env bash
# The self-extractor stub against Info-ZIP unzip on the same archives: unpacking 2,000 files
# (2,021 entries) into a folder, the whole run (unpack, start Setup.exe, remove the files) against
# unzip followed by rm -r, the peak memory of both on a 200 MB entry, and the stub's size. Then the
# example's EXE as "korvex build exe" makes it (the runtime in one xz pack): its size beside the ZIP
# and makeself (gzip and xz) of the same files, its unpack against unzip of the ZIP (the runtime
# deflated), and its run to the end of an unattended install against makeself's. Builds the stub
# and the program in the Release build folder. Figures on stdout.
# Usage: bench/bench_sfx.sh [runs, default 5]
set -euo pipefail
runs="${1:-5}"
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
. "$here/bench/timing.sh"
stub=$(bench_stub "$here")
korvex=$(bench_program "$here")

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/app" "$work/tmp"
printf '#!/bin/sh\nexit 0\n' > "$work/app/Setup.exe"
chmod 755 "$work/app/Setup.exe"
for d in $(seq 0 19); do
  mkdir -p "$work/app/dir$d"
  for f in $(seq 0 99); do
    # Files of a few KB with some repetition, as a program's data files.
    head -c $((512 + (d * 100 + f) * 37 % 8192)) /dev/urandom | base64 > "$work/app/dir$d/file$f.txt"
  done
done
(cd "$work/app" && zip -q -r "$work/app.zip" .)
cat "$stub" "$work/app.zip" > "$work/app_setup.exe"
chmod 755 "$work/app_setup.exe"

# Best of $runs, in microseconds, of the command "$@", each after "rm -rf $work/out".
before_each() {
  rm -rf "$work/out" "$work/tmp"/*
  sync
}
best() { echo $(( $(best_ns "$@") / 1000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
run_and_remove() { unzip -q "$work/app.zip" -d "$work/out" && rm -r "$work/out"; }

files=$(unzip -Z1 "$work/app.zip" | wc -l)
echo "archive: $files entries, $(stat -c %s "$work/app.zip") bytes"
stub_extract=$(best "$work/app_setup.exe" --sfx-extract="$work/out")
unzip_extract=$(best unzip -q "$work/app.zip" -d "$work/out")
echo "unpack into a folder (best of $runs): stub ${stub_extract} us, unzip -q ${unzip_extract} us," \
  "ratio $(ratio "$stub_extract" "$unzip_extract") (aim <= 1.10)"
stub_run=$(best env TMPDIR="$work/tmp" "$work/app_setup.exe")
unzip_run=$(best run_and_remove)
echo "whole run (best of $runs): stub unpack + start + cleanup ${stub_run} us, unzip + rm -r ${unzip_run} us," \
  "ratio $(ratio "$stub_run" "$unzip_run")"

# Peak memory on one 200 MB entry that does not compress.
rm -rf "$work/app" "$work/out"
mkdir -p "$work/big"
printf '#!/bin/sh\nexit 0\n' > "$work/big/Setup.exe"
chmod 755 "$work/big/Setup.exe"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$work/big/big.bin"
(cd "$work/big" && zip -q -0 "$work/big.zip" Setup.exe big.bin)
rm -rf "$work/big"
cat "$stub" "$work/big.zip" > "$work/big_setup.exe"
chmod 755 "$work/big_setup.exe"
peak() { /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null && cat "$work/peak"; }
stub_peak=$(peak env TMPDIR="$work/tmp" "$work/big_setup.exe")
rm -rf "$work/out"
unzip_peak=$(peak unzip -q "$work/big.zip" -d "$work/out")
echo "peak memory, 200 MB entry: stub ${stub_peak} KB, unzip ${unzip_peak} KB (aim < 16384 KB)"
echo "stub size: $(stat -c %s "$stub") bytes (aim < 1048576)"

# The example as a user ships it: its EXE, its ZIP, and makeself archives of the same files.
rm -rf "$work/big.zip" "$work/big_setup.exe"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
cp -a "$here/examples/demo" "$work/demo"
cp "$korvex" "$work/demo/Setup.exe"
"$korvex" build exe "$work/demo" >/dev/null
out="$HOME/SET_OUT/Demo Notes"
exe="$out/Demo1_0_setup.exe"
zipfile="$out/Demo1_0.zip"
mkdir -p "$work/files"
unzip -q "$zipfile" -d "$work/files"
makeself --quiet --nox11 --gzip "$work/files" "$work/demo_gzip.run" "Demo Notes" ./Setup.exe >/dev/null
makeself --quiet --nox11 --xz --threads 0 "$work/files" "$work/demo_xz.run" "Demo Notes" ./Setup.exe >/dev/null 2>&1 ||
  makeself --quiet --nox11 --xz "$work/files" "$work/demo_xz.run" "Demo Notes" ./Setup.exe >/dev/null
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
echo "example EXE: $(mb "$exe") (aim <= 17 MB); its ZIP $(mb "$zipfile"); makeself gzip $(mb "$work/demo_gzip.run")," \
  "makeself xz $(mb "$work/demo_xz.run"); the runtime $(du -sm "$work/files/korvex-runtime" | cut -f1) MB unpacked"

stub_unpack=$(best "$exe" --sfx-extract="$work/out")
unzip_unpack=$(best unzip -q "$zipfile" -d "$work/out")
echo "example unpack (best of $runs): EXE ${stub_unpack} us, unzip -q of its ZIP ${unzip_unpack} us," \
  "ratio $(ratio "$stub_unpack" "$unzip_unpack") (aim <= 1.20)"

printf '[answers]\naccept-licence=yes\n' > "$work/answers.ini"
# An unattended install into a fresh home each time, to its end.
install_with() { rm -rf "$HOME" && mkdir -p "$HOME" && TMPDIR="$work/tmp" "$@" /s "$work/answers.ini"; }
makeself_install() { rm -rf "$HOME" && mkdir -p "$HOME" && TMPDIR="$work/tmp" "$1" --nox11 --noprogress --quiet -- /s "$work/answers.ini"; }
cp "$exe" "$work/demo_setup.exe"
ours=$(best install_with "$work/demo_setup.exe")
mgz=$(best makeself_install "$work/demo_gzip.run")
mxz=$(best makeself_install "$work/demo_xz.run")
echo "example run to the end of an unattended install (best of $runs): EXE ${ours} us, makeself gzip ${mgz} us" \
  "(ratio $(ratio "$ours" "$mgz")), makeself xz ${mxz} us (ratio $(ratio "$ours" "$mxz"))"
