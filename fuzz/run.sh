#!/usr/bin/env bash
# Builds the fuzz targets into fuzz/build and runs each one for a bounded time on its corpus
# folder fuzz/corpus-<target>/ (kept out of git), seeded from fuzz/seeds/<target>/ (with the
# dictionary fuzz/seeds/<target>.dict when there is one). Findings go to
# fuzz/corpus-<target>-findings/. Exits non-zero when a target finds a crash.
# Usage: fuzz/run.sh [seconds per target, default 60]
set -euo pipefail

seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [seconds per target]" >&2; exit 2 ;;
esac

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/build"

cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j2

status=0
for exe in "$build"/fuzz_*; do
  if [ ! -f "$exe" ] || [ ! -x "$exe" ]; then continue; fi
  target="$(basename "$exe")"
  target="${target#fuzz_}"
  corpus="$here/corpus-$target"
  findings="$here/corpus-$target-findings"
  mkdir -p "$corpus" "$findings"
  dirs=("$corpus")
  [ -d "$here/seeds/$target" ] && dirs+=("$here/seeds/$target")
  options=()
  [ -f "$here/seeds/$target.dict" ] && options+=("-dict=$here/seeds/$target.dict")
  runner=()
  if [ "$target" = journal ] && [ "$(id -u)" = 0 ]; then
    # It undoes what the journals it is fed name (inside its own sandbox): never as root.
    scratch="$(mktemp -d)"
    chown 65534:65534 "$scratch"
    chown -R 65534:65534 "$corpus" "$findings"
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR="$scratch")
  fi
  echo "== fuzz_$target for ${seconds}s"
  if ! "${runner[@]}" "$exe" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${options[@]}" "${dirs[@]}"; then
    echo "** fuzz_$target found a problem: see $findings/" >&2
    status=1
  fi
done
exit "$status"
