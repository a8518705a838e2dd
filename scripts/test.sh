#!/usr/bin/env bash
# test.sh - sets up, builds and runs the whole test suite.
#   SANITIZE=address,undefined|thread  builds into build-<name> with them
#   CTEST_ARGS="..."                   extra arguments for ctest
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build
args=()
if [ -n "${SANITIZE:-}" ]; then
  dir=build-${SANITIZE//,/-}
  args+=(-DKORVANEL_SANITIZE="$SANITIZE" -DKORVANEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
scripts/build.sh "$dir" "${args[@]}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# shellcheck disable=SC2086
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300 ${CTEST_ARGS:-}
