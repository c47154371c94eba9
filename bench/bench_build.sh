#!/usr/bin/env bash
# The command-line builder side by side with the tools a user would use instead on the same files:
# "korvex build disks" against cp -r of the design folder, "korvex build zip" against zip -r of it
# (Save All, the runtime and the design included in ours). A generated tree of 20,000 files of
# 1-64 KB in folders of 500, made a design by "korvex build design"; disks of 650 MB so the tree
# spreads over two. Interleaved runs, the page cache warm; seconds min / median and our ratio to
# the peer (min / median of the run-by-run ratios).
#
#   bench/bench_build.sh [runs, default 3]
# KORVEX_BENCH_PROGRAM names a program built elsewhere (a Release build of one's own) instead.
set -euo pipefail
runs="${1:-3}"
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
. "$here/bench/timing.sh"
korvex=$(bench_program "$here")

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

design="$work/Bench App"
make_tree "$design" 20000 1 64
echo "design of 20,000 files of 1-64 KB: $("$korvex" build design "$design" --name "Bench App" | tail -n 1)"
sed -i 's/^Source_Size=0\r$/Source_Size=650000\r/' "$design/setdata.ezz"
out="$HOME/SET_OUT/Bench App"

for r in $(seq 1 "$runs"); do
  rm -rf -- "$work/cp" "$work/peer.zip" "$out"
  timed disks "$korvex" build disks "$design"
  timed cp cp -r "$design" "$work/cp"
  rm -rf -- "$out" "$work/cp"
  timed zip "$korvex" build zip "$design"
  timed zipr sh -c 'cd "$1" && zip -q -r "$2" .' sh "$design" "$work/peer.zip"
done
echo "builder on 20,000 files of 1-64 KB, $runs interleaved runs; seconds min / median"
line "build disks" disks "cp -r" cp 1.3
line "build zip" zip "zip -r" zipr 1.1
