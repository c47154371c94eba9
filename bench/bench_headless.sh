#!/usr/bin/env bash
# The unattended mode where it is used most (provisioning scripts, images without a desktop),
# side by side in one run: the start of Setup.exe /s up to its first action (an argument it
# refuses: the program has loaded and parsed its command line) against /bin/true; the tiny
# example's installation against cp -r of its folder; 10,000 files of 1 KB against cp -r; the same
# installation from disk folders against the one from the design folder. Runs are interleaved, the
# page cache warm; figures are seconds (min / median) and our ratio to the peer (min / median).
#
#   bench/bench_headless.sh [runs, default 7]
# KORVEX_BENCH_PROGRAM names a program built elsewhere (a Release build of one's own) instead.
set -euo pipefail
runs="${1:-7}"
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/timing.sh
. "$here/bench/timing.sh"
korvex=$(bench_program "$here")

bench_sandbox

answers="$work/answers.ini"
printf '[answers]\naccept-licence=yes\ntarget=%s\ngroup=\n' "$work/ours" >"$answers"
refuses() { "$@" /log= >/dev/null 2>&1 || true; }
# An uninstall leaves the target's removal to a deletion that runs after it, and an installation
# into that target waits for it: each timed installation starts once the last one has ended.
uninstalled() {
  "$@" >/dev/null 2>&1 || { echo "** uninstall: $* failed" >&2; exit 1; }
  while compgen -G "$KORVEX_REGISTRY/installs/*/deleting" >/dev/null; do sleep 0.02; done
}

echo "unattended mode, $runs interleaved runs each; seconds min / median"

# The example as a distribution: the program as Setup.exe beside the example's files.
cp -r "$here/examples/demo" "$work/demo"
cp "$korvex" "$work/demo/Setup.exe"
for r in $(seq 1 "$runs"); do
  timed "start/ours" refuses "$work/demo/Setup.exe" /s
  timed "start/true" /bin/true
done
read -r smin smed <<<"$(stats <<<"${times[start/ours]}")"
read -r tmin tmed <<<"$(stats <<<"${times[start/true]}")"
printf '%-34s ours %7.4f / %7.4f s | %-7s %7.4f / %7.4f s (aim < 0.010 s)\n' "start of /s before its first action" \
  "$smin" "$smed" "true" "$tmin" "$tmed"
for r in $(seq 1 "$runs"); do
  rm -rf -- "$work/ours" "$work/cp"
  timed "tiny/ours" "$work/demo/Setup.exe" /s "$answers"
  timed "tiny/cp" cp -r "$work/demo" "$work/cp"
  uninstalled "$work/ours/Setup.exe" /s
done
line "install, the tiny example" "tiny/ours" "cp -r" "tiny/cp" 3

mkdir -p "$work/t"
make_tree "$work/t" 10000 1 1
"$korvex" build design "$work/t" --name Bench >/dev/null
for r in $(seq 1 "$runs"); do
  rm -rf -- "$work/ours" "$work/cp"
  timed "files/ours" "$work/t/Setup.exe" /s "$answers"
  timed "files/cp" cp -r "$work/t" "$work/cp"
  uninstalled "$work/ours/Setup.exe" /s
done
line "install, 10,000 files of 1 KB" "files/ours" "cp -r" "files/cp" 1.1

# The same design split into disks of 400 MB (one disk: the lookup is what differs).
sed -i 's/^Source_Size=.*/Source_Size=400000/' "$work/t/setdata.ezz"
disks=$("$work/t/Setup.exe" build disks "$work/t" | tail -n 1)
for r in $(seq 1 "$runs"); do
  rm -rf -- "$work/ours"
  timed "disks/ours" "$disks/disk1/Setup.exe" /s "$answers"
  uninstalled "$work/ours/Setup.exe" /s
  rm -rf -- "$work/ours"
  timed "disks/design" "$work/t/Setup.exe" /s "$answers"
  uninstalled "$work/ours/Setup.exe" /s
done
line "install from disk folders" "disks/ours" "design" "disks/design" 1.1
