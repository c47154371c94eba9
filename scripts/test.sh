#!/usr/bin/env bash
# Builds Korvex with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"

build="$here/build/test"
cmake -S "$here" -B "$build" -DKORVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKORVEX_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# The fuzz targets with clang and libFuzzer, built and not run (fuzz/run.sh runs them), so a target
# that no longer compiles or links fails the test command.
cmake -S "$here/fuzz" -B "$here/fuzz/build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$here/fuzz/build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j"$(nproc)"

# The windows once more on Wayland, under a compositor without a screen (scripts/lib/weston.sh).
source "$here/scripts/lib/weston.sh"
if start_weston; then
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$weston_socket KORVEX_WESTON_SHELL=$weston_shell \
    KORVEX_SCREENSHOTS="$here/build/screenshots/wayland" \
    "$build/tests/test_platformwindows" --gtest_brief=1 || { stop_weston; exit 1; }
  stop_weston
  # The title bars the client draws, where the shell leaves windows their size.
  if start_weston desktop; then
    QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$weston_socket KORVEX_WESTON_SHELL=$weston_shell \
      KORVEX_SCREENSHOTS="$here/build/screenshots/wayland" \
      "$build/tests/test_platformwindows" --gtest_brief=1 --gtest_filter='*Decoration*' || { stop_weston; exit 1; }
    stop_weston
  fi
else
  echo "SKIPPED: the windows on Wayland (weston is not installed or did not start)"
fi

# The distributions of the example where the system's Qt is hidden.
bash "$here/scripts/portable-check.sh" "$build/korvex" "$build/sfx_tuni.stb" "$build/tests/test_platformwindows"

# The Debian package: built from a release build, checked and run unattended.
bash "$here/scripts/package-check.sh"
