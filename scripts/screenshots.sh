#!/usr/bin/env bash
# screenshots.sh [OUTDIR] - renders every window and state of the client to
# PNG files (default docs/screenshots/): the main window idle, dialling and
# connected, the tray menu, the statistics window, the settings pages and
# their refusal message, the About box, the diagnosis notice, the help
# viewer, the record window, its add dialog and charts, user management,
# the shortcut panel (both views, its menu, the three add dialogs),
# the side pages and the diagnosis window (before and after a run, detail
# view, modem dialog, concentrator page), on a desktop of its own (Xvfb,
# openbox, a tint2 panel with a tray) so that the advertisement pane shows
# its page; and the whole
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
# As root, the diagnosis window's concentrator page shows what the probe
# finds on a veth line to pppoe-server in two namespaces of our own.
if [ "$(id -u)" -eq 0 ]; then
  cmake --build build --target diagnosis_window_tests
  KORVANEL_SCREENSHOT_DIR="$(cd "$out" && pwd)" QT_QPA_PLATFORM=offscreen \
    build/tests/diagnosis_window_tests --gtest_filter='DiagnoseWindowOnTheLine.*' \
    >>build/screenshots.log 2>&1 || echo "the concentrator page was not taken on a line (see build/screenshots.log)"
fi
