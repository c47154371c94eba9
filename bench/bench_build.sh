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
build="$here/build/bench"
korvex="${KORVEX_BENCH_PROGRAM:-$build/korvex}"
if [ -z "${KORVEX_BENCH_PROGRAM:-}" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target korvex >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

now() { date +%s%N; }
declare -A times
timed() {
  local key=$1
  shift
  sync
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || { echo "** $key: $* failed" >&2; exit 1; }
  t1=$(now)
  times[$key]+="$(( t1 - t0 )) "
}
stats() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "%.3f %.3f", a[1]/1e9, m/1e9}'; }
ratios() {
  paste <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) | awk '{print $1/$2}' | sort -g |
    awk '{a[NR]=$1} END {printf "%.2f %.2f", a[1], a[int((NR+1)/2)]}'
}
line() {  # label, ours key, peer name, peer key, aim
  local omin omed pmin pmed rmin rmed
  read -r omin omed <<<"$(stats <<<"${times[$2]}")"
  read -r pmin pmed <<<"$(stats <<<"${times[$4]}")"
  read -r rmin rmed <<<"$(ratios "${times[$2]}" "${times[$4]}")"
  printf '%-24s ours %7.3f / %7.3f s | %-6s %7.3f / %7.3f s | ratio %s / %s (aim <= %s)\n' \
    "$1" "$omin" "$omed" "$3" "$pmin" "$pmed" "$rmin" "$rmed" "$5"
}

design="$work/Bench App"
python3 - "$design" <<'EOF'
import os, random, sys
folder = sys.argv[1]
rnd = random.Random(7)
pool = os.urandom(64 * 1024 + 4096)
for i in range(20000):
    d = os.path.join(folder, "dir%03d" % (i // 500))
    if i % 500 == 0:
        os.makedirs(d, exist_ok=True)
    size = rnd.randint(1024, 64 * 1024)
    start = rnd.randint(0, 4096)
    with open(os.path.join(d, "file%05d.dat" % i), "wb") as f:
        f.write(pool[start:start + size])
EOF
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
