#!/usr/bin/env bash
# screenshots.sh [OUTDIR] - renders every window and state of the client
# offscreen to PNG files (default docs/screenshots/): the main window idle,
# dialling and connected, the tray menu, the statistics window, the
# settings pages and their refusal message, the About box, the diagnosis
# notice, the help viewer, the shortcut panel (both views, its menu, the
# three add dialogs) and the side pages. Needs no desktop and no line
# service.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target KorvanelScreenshots
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen build/dist/KorvanelScreenshots "$out" 2>build/screenshots.log
