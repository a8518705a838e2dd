#!/usr/bin/env bash
# fuzz.sh [SECONDS] - builds the libFuzzer targets with clang and runs each
# for SECONDS (default 60) from its seed corpus; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh
dir=build-fuzz
werror=OFF
[ -n "${CI:-}" ] && werror=ON
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKORVANEL_FUZZ=ON -DKORVANEL_GUI=OFF \
  -DKORVANEL_BENCH=OFF -DKORVANEL_WERROR=$werror >/dev/null
if ! ninja -C "$dir" fuzz/all >"$dir/fuzz-build.log" 2>&1; then
  grep -E -A3 'FAILED|error' "$dir/fuzz-build.log" | head -40
  echo "The fuzz targets did not build (see $dir/fuzz-build.log)."
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for fuzzer in "$dir"/fuzz/*; do
  [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$work/$name"
  mkdir -p "$corpus"
  for seeds in fuzz/*/corpus/"$name" fuzz/*/corpus; do
    [ -d "$seeds" ] && find "$seeds" -maxdepth 1 -type f -exec cp {} "$corpus"/ \;
  done
  echo "fuzzing $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=0 "$corpus" \
      -artifact_prefix="$work/$name-" >"$work/$name.log" 2>&1; then
    echo "$name found a problem:"
    tail -40 "$work/$name.log"
    status=1
  fi
done
exit $status
