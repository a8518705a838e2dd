#!/usr/bin/env bash
# run.sh - sets up, builds and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
if [ ! -x build/dist/Korvanel ]; then
  echo "Everything is built; the client program itself is not built yet."
  exit 0
fi
exec build/dist/Korvanel "$@"
