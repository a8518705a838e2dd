#!/usr/bin/env bash
# build.sh [BUILD_DIR] [extra cmake arguments...] - configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B "$dir" -G Ninja -DKORVANEL_WERROR=$werror "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
