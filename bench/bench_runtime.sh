#!/usr/bin/env bash
# The runtime a distribution carries: its size, the size of the example's self-extracting EXE,
# and the start-up of a portable copy (beside its runtime folder) against the same program linked
# to the system's Qt. The start-up is the whole process, loader included: bench_startup from exec
# to its exit after the installer window is shown, median of a number of runs.
#
#   bench/bench_runtime.sh [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
bash "$here/scripts/deps.sh"

build="${KORVEX_BENCH_BUILD:-$here/build/bench}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvex sfx_stub bench_startup >/dev/null

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/home"
cp -r "$here/examples/demo" "$work/design"
cp "$build/korvex" "$work/design/Setup.exe"
cp "$build/sfx_tuni.stb" "$work/design/"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export QT_QPA_PLATFORM=offscreen
"$build/korvex" build exe "$work/design" > "$work/build.log"
exe=$(tail -n 1 "$work/build.log")
zip=${exe%_setup.exe}.zip

runtime_bytes=$(du -sb "$work/design/korvex-runtime" | cut -f1)
runtime_files=$(grep -c '^file ' "$work/design/korvex-runtime/manifest")
program_bytes=$(stat -c %s "$work/design/Setup.exe")
mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
echo "runtime beside Setup.exe: $runtime_files files, $(mb "$runtime_bytes") MB (the program itself $(mb "$program_bytes") MB)"
echo "example ZIP: $(mb "$(stat -c %s "$zip")") MB; example EXE: $(mb "$(stat -c %s "$exe")") MB (aim < 25)"
grep '^Runtime beside Setup.exe' "$work/build.log" | sed 's/^/builder: /'

# The same start-up program twice: beside the runtime (its run path finds the libraries there,
# and it takes its plugins from there) and in the build folder (the system's Qt).
cp "$build/bench/bench_startup" "$work/design/bench_startup"
median_ms() {
  local times=() start end
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "$1" >/dev/null
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", (b - a) * 1000}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]}'
}
"$work/design/bench_startup" >/dev/null  # the first run reads the runtime from the disk
portable=$(median_ms "$work/design/bench_startup")
system=$(median_ms "$build/bench/bench_startup")
echo "start-up to a shown installer window, whole process, median of $runs: portable $portable ms," \
  "system-linked $system ms, ratio $(awk -v p="$portable" -v s="$system" 'BEGIN {printf "%.2f", p / s}') (aim < 1.2)"
