#!/usr/bin/env bash
# The self-extractor stub unpacking a 2,000-file archive against Info-ZIP unzip unpacking the same
# archive, and the stub's size. Builds the stub in the Release build folder. Figures on stdout.
# Usage: bench/bench_sfx.sh [runs, default 5]
set -euo pipefail
runs="${1:-5}"
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target sfx_stub >/dev/null
stub="$build/sfx_tuni.stb"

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

now() { date +%s%N; }
best_stub=""; best_unzip=""
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/tmp"/* "$work/unz"
  t0=$(now); TMPDIR="$work/tmp" "$work/app_setup.exe"; t1=$(now)
  unzip -q "$work/app.zip" -d "$work/unz"; t2=$(now)
  s=$(( (t1 - t0) / 1000 )); u=$(( (t2 - t1) / 1000 ))
  if [ -z "$best_stub" ] || [ "$s" -lt "$best_stub" ]; then best_stub=$s; fi
  if [ -z "$best_unzip" ] || [ "$u" -lt "$best_unzip" ]; then best_unzip=$u; fi
done
files=$(unzip -Z1 "$work/app.zip" | wc -l)
echo "archive: $files entries, $(stat -c %s "$work/app.zip") bytes"
echo "stub unpack + start (best of $runs): ${best_stub} us"
echo "unzip -q (best of $runs):            ${best_unzip} us"
awk -v s="$best_stub" -v u="$best_unzip" 'BEGIN { printf "ratio stub/unzip: %.2f (aim <= 1.10)\n", s / u }'
echo "stub size: $(stat -c %s "$stub") bytes (aim < 1048576)"
