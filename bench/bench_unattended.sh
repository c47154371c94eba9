#!/usr/bin/env bash
# The unattended installation (Setup.exe /s) as a user runs it, side by side with the tools a user
# would use instead on the same files: the install against cp -r of the design folder and tar -xf
# of a tar of it, the uninstall against rm -r of the copy. Three generated trees: 20,000 files of
# 1-64 KB, 10,000 files of 1 KB, one 200 MB file. Each design is made by "korvex build design".
# Runs are interleaved (ours, cp, tar, uninstall, rm in turn), the page cache warm; the figures are
# seconds (min / median) and our ratio to the peer (min / median). Then the peak memory of an
# installation of 100,000 lines (/usr/bin/time -v), against cp -r of the same tree.
#
#   bench/bench_unattended.sh [runs, default 5]
# KORVEX_BENCH_PROGRAM names a program built elsewhere (a Release build of one's own) instead.
set -euo pipefail
runs="${1:-5}"
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
. "$here/bench/timing.sh"
korvex=$(bench_program "$here")

bench_sandbox

design() {  # folder, name
  "$korvex" build design "$1" --name "$2" | tail -n 1
}

answers="$work/answers.ini"
bench_tree() {  # label, folder, aim against cp -r
  local label=$1 src=$2 aim=$3
  printf '[answers]\naccept-licence=yes\ntarget=%s\ngroup=\n' "$work/ours" >"$answers"
  tar -cf "$work/tree.tar" -C "$src" .
  local r
  for r in $(seq 1 "$runs"); do
    rm -rf -- "$work/ours" "$work/cp" "$work/tar"
    timed "$label/ours" "$src/Setup.exe" /s "$answers"
    timed "$label/cp" cp -r "$src" "$work/cp"
    mkdir -p "$work/tar"
    timed "$label/tar" tar -xf "$work/tree.tar" -C "$work/tar"
    timed "$label/uninstall" "$work/ours/Setup.exe" /s
    timed "$label/rm" rm -r "$work/cp"
  done
  rm -rf -- "$work/ours" "$work/tar" "$work/tree.tar"
  line "install, $label" "$label/ours" "cp -r" "$label/cp" "$aim"
  line "install, $label" "$label/ours" "tar -xf" "$label/tar" 1.0
  line "uninstall, $label" "$label/uninstall" "rm -r" "$label/rm" 1.2
}

echo "unattended install and uninstall, $runs interleaved runs each; seconds min / median"
mkdir -p "$work/t1" "$work/t2" "$work/t3"
make_tree "$work/t1" 20000 1 64
echo "design of 20,000 files of 1-64 KB: $(design "$work/t1" Bench1)"
bench_tree "20,000 files of 1-64 KB" "$work/t1" 1.2
rm -rf -- "$work/t1"
make_tree "$work/t2" 10000 1 1
echo "design of 10,000 files of 1 KB: $(design "$work/t2" Bench2)"
bench_tree "10,000 files of 1 KB" "$work/t2" 1.2
rm -rf -- "$work/t2"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/t3/big.bin"
echo "design of one 200 MB file: $(design "$work/t3" Bench3)"
bench_tree "one 200 MB file" "$work/t3" 1.0
rm -rf -- "$work/t3"

# Peak memory of an installation of 100,000 lines: 99,800 empty files in 200 folders.
mkdir -p "$work/t4"
python3 - "$work/t4" <<'EOF'
import os, sys
for d in range(200):
    p = os.path.join(sys.argv[1], "dir%03d" % d)
    os.makedirs(p)
    for i in range(499):
        open(os.path.join(p, "f%03d.dat" % i), "wb").close()
EOF
echo "design of 100,000 lines: $(design "$work/t4" Bench4)"
printf '[answers]\naccept-licence=yes\ntarget=%s\ngroup=\n' "$work/ours" >"$answers"
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2/1024}'; }
t0=$(now)
ours_mb=$(peak "$work/t4/Setup.exe" /s "$answers")
t1=$(now)
cp_mb=$(peak cp -r "$work/t4" "$work/cp")
printf 'peak memory, install of 100,000 lines: ours %s MB (%.1f s) | cp -r %s MB (aim < 64 MB)\n' "$ours_mb" \
  "$(awk -v d=$((t1 - t0)) 'BEGIN {print d/1e9}')" "$cp_mb"
un_mb=$(peak "$work/ours/Setup.exe" /s)
printf 'peak memory, uninstall of 100,000 lines: ours %s MB\n' "$un_mb"
