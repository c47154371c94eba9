#!/usr/bin/env bash
# Builds Korvex with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"

build="$here/build/test"
cmake -S "$here" -B "$build" -DKORVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j"$(nproc)"

# The Debian package: built from a release build, checked and run unattended.
bash "$here/scripts/package-check.sh"
