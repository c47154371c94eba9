# Shared by the benchmark scripts (sourced): the program to measure and interleaved timings of it
# against a peer tool. Not a benchmark itself (bench/run.sh runs bench_*.sh only).
#
# KORVEX_BENCH_PROGRAM names a program built elsewhere (a Release build of one's own); otherwise
# the Release build in build/bench (or KORVEX_BENCH_BUILD) is brought up to date and its program used.
bench_program() {
  local here=$1 build="${KORVEX_BENCH_BUILD:-$1/build/bench}"
  if [ -n "${KORVEX_BENCH_PROGRAM:-}" ]; then
    echo "$KORVEX_BENCH_PROGRAM"
    return
  fi
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target korvex >/dev/null
  echo "$build/korvex"
}
# The self-extractor stub of the same Release build, brought up to date.
bench_stub() {
  local here=$1 build="${KORVEX_BENCH_BUILD:-$1/build/bench}"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF >/dev/null
  cmake --build "$build" --target sfx_stub >/dev/null
  echo "$build/sfx_tuni.stb"
}

# A fresh folder $work, removed on exit, holding the installer's stores (home, registry, system
# root, temporary folder); no display, so the program runs as on a server.
bench_sandbox() {
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
  export HOME="$work/home" XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config"
  export KORVEX_REGISTRY="$work/registry" KORVEX_SYSTEM_ROOT="$work/sys" KORVEX_DELETE_DELAY=0
  export TMPDIR="$work/tmp"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
}

now() { date +%s%N; }
# The best of $runs runs of the command "$@", in nanoseconds; the script's `before_each`, when it
# has one, runs before each of them (outside the time).
# shellcheck disable=SC2154  # $runs is the calling script's
best_ns() {
  local best="" t0 t1
  for _ in $(seq 1 "$runs"); do
    if declare -F before_each >/dev/null; then before_each; fi
    t0=$(now); "$@" >/dev/null; t1=$(now)
    if [ -z "$best" ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
  done
  echo "$best"
}
# Runs a command with the page cache written back first, adding its nanoseconds to the named list.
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
# "min median" of a list of nanoseconds, in seconds.
stats() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "%.3f %.3f", a[1]/1e9, m/1e9}'; }
# "min median" of the run-by-run ratios of two lists.
ratios() {
  paste <(tr ' ' '\n' <<<"$1" | grep .) <(tr ' ' '\n' <<<"$2" | grep .) | awk '{print $1/$2}' | sort -g |
    awk '{a[NR]=$1} END {printf "%.2f %.2f", a[1], a[int((NR+1)/2)]}'
}
# One figure: label, our list, the peer's name, its list, the aim for the ratio.
line() {
  local omin omed pmin pmed rmin rmed
  read -r omin omed <<<"$(stats <<<"${times[$2]}")"
  read -r pmin pmed <<<"$(stats <<<"${times[$4]}")"
  read -r rmin rmed <<<"$(ratios "${times[$2]}" "${times[$4]}")"
  printf '%-34s ours %7.3f / %7.3f s | %-7s %7.3f / %7.3f s | ratio %s / %s (aim <= %s)\n' \
    "$1" "$omin" "$omed" "$3" "$pmin" "$pmed" "$rmin" "$rmed" "$5"
}

# A generated tree: `files` files of random content, `min_kb`-`max_kb` KB, in folders of 500.
make_tree() {  # folder, files, min KB, max KB
  python3 - "$@" <<'EOF'
import os, random, sys
folder, files, lo, hi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(7)
pool = os.urandom(hi * 1024 + 4096)
for i in range(files):
    d = os.path.join(folder, "dir%03d" % (i // 500))
    if i % 500 == 0:
        os.makedirs(d, exist_ok=True)
    size = rnd.randint(lo * 1024, hi * 1024)
    start = rnd.randint(0, 4096)
    with open(os.path.join(d, "file%05d.dat" % i), "wb") as f:
        f.write(pool[start:start + size])
EOF
}
