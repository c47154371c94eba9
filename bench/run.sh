#!/usr/bin/env bash
# Builds the benchmark programs (bench/bench_*.cpp) in a Release build and runs each one that
# built, then the benchmark scripts (bench/bench_*.sh), which start the built program as a user
# does. Figures go to standard output; the exit status says whether every benchmark built and ran.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" || exit 1

build="${KORVEX_BENCH_BUILD:-$here/build/bench}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON -DKORVEX_TESTS=OFF >/dev/null || exit 1

status=0
names=()
built=()
for src in "$here"/bench/bench_*.cpp; do
  [ -e "$src" ] && names+=("$(basename "$src" .cpp)")
done
# One target at a time, so that one program that does not build does not keep the others from running.
for name in "${names[@]}"; do
  if cmake --build "$build" -j"$(nproc)" --target "$name"; then
    built+=("$name")
  else
    echo "** $name did not build" >&2
    status=1
  fi
done

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Only what built in this run: a stale program from an earlier build would measure old code.
for name in "${built[@]}"; do
  program="$build/bench/$name"
  echo "== $name"
  if ! "$program"; then
    echo "** $name failed" >&2
    status=1
  fi
  echo
done
# The scripts run the program itself; each builds what it needs in the same build folder.
if cmake --build "$build" -j"$(nproc)" --target korvex sfx_stub >/dev/null; then
  for script in "$here"/bench/bench_*.sh; do
    [ -e "$script" ] || continue
    echo "== $(basename "$script" .sh)"
    if ! bash "$script"; then
      echo "** $(basename "$script") failed" >&2
      status=1
    fi
    echo
  done
else
  echo "** korvex did not build" >&2
  status=1
fi
exit $status
