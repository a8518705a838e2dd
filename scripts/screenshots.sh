#!/usr/bin/env bash
# screenshots.sh [OUTDIR] - renders every window and state of the client to
# PNG files (default docs/screenshots/): the main window idle, dialling and
# connected, the tray menu, the statistics window, the settings pages and
# their refusal message, the About box, the diagnosis notice, the help
# viewer, the shortcut panel (both views, its menu, the three add dialogs)
# and the side pages, on a desktop of its own (Xvfb, openbox, a tint2 panel
# with a tray) so that the advertisement pane shows its page; and the whole
# desktop with the panel's tray icon and the window docked at the top edge.
# Needs no real display. Scenes of the desktop: tests/desktop/DesktopScenes.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target desktop-scenes
mkdir -p "$out"
build/tests/desktop-scenes "$out" 2>build/screenshots.log
