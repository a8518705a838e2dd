#!/usr/bin/env bash
# check-includes.sh [ROOT] - checks the directions of the includes:
#   platform/       includes nothing of library/, client/, services/ or updater/;
#   library/        includes nothing of client/;
#   client/update/  includes nothing of client/shell/;
#   logic folders   include no Qt Widgets header. The windows are exempt: any
#                   window/ folder, updater/'s window files and client/common's
#                   shared controls (the one library of widgets that the
#                   windows of the client and the updater share).
# Quoted includes are read from the source root ("client/shell/X.h"); an
# include without a folder names a file beside the includer. Prints every
# offending line and exits 1 when there is one.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# The names of the Qt Widgets headers (<QWidget>, <QtWidgets/QLabel>, ...):
# those the installed widget modules offer, else a few that always are.
widget_modules='QtWidgets|QtWebEngineWidgets|QtSvgWidgets|QtOpenGLWidgets|QtQuickWidgets'
widget_names=$(
  for dir in /usr/include/*/qt6/Qt*Widgets /usr/include/qt6/Qt*Widgets; do
    [ -d "$dir" ] && ls "$dir"
  done 2>/dev/null | grep -v '\.h$' | sort -u | paste -sd'|' || true
)
[ -n "$widget_names" ] ||
  widget_names='QWidget|QDialog|QApplication|QLabel|QMainWindow|QMessageBox|QPushButton|QMenu|QAction'

folders=()
for dir in platform library client services updater; do
  [ -d "$dir" ] && folders+=("$dir")
done
[ "${#folders[@]}" -gt 0 ] || { echo "No source folders under $root." >&2; exit 1; }

# One pass over every include of the source folders: file, line number, text.
find "${folders[@]}" -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 |
  sort -z | xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include' |
  awk -v names="^($widget_names)\$" -v modules="^($widget_modules)\$" '
    # Window files, exempt from the widget rule.
    function is_window(f) {
      return f ~ /\/window\// ||
             f ~ /^updater\/(CAboutDlg|CUpdaterApp|CUpdaterDlg)\.|^updater\/main\.cpp$/ ||
             f ~ /^client\/common\/(CLinkLabel|CPageTabCtrl|QtMessageBox)\./
    }
    function report(rule) { print file ":" number ": " text "   <- " rule; failures++ }
    {
      split($0, part, ":"); file = part[1]; number = part[2]
      text = substr($0, length(file) + length(number) + 3)
      include = text
      sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/, "", include)
      sub(/[>"].*$/, "", include)
      if (file ~ /^platform\// && include ~ /^(library|client|services|updater)\//)
        report("platform includes only platform")
      if (file ~ /^library\// && include ~ /^client\//)
        report("the library includes nothing of the client")
      if (file ~ /^client\/update\// && include ~ /^client\/shell\//)
        report("the update check includes nothing of the shell")
      if (!is_window(file) && text ~ /</) {
        slash = index(include, "/")
        if ((slash == 0 && include ~ names) ||
            (slash > 0 && substr(include, 1, slash - 1) ~ modules))
          report("logic includes no Qt Widgets header")
      }
    }
    END {
      if (failures) {
        print failures " include(s) against the direction of the layers." > "/dev/stderr"
        exit 1
      }
      print "Include directions hold."
    }'
