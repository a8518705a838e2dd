#!/usr/bin/env bash
# check-includes-cases.sh CHECKER - runs the include checker on trees of one
# file each: every case that breaks a rule must fail and name the line, every
# allowed one must pass.
set -uo pipefail
checker=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect pass|fail FILE TEXT
expect() {
  local want=$1 file=$2 text=$3 tree
  tree=$(mktemp -d "$work/tree.XXXX")
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$tree/$file"
  local output status
  output=$("$checker" "$tree" 2>&1)
  status=$?
  if [ "$want" = fail ]; then
    if [ "$status" -eq 0 ] || ! grep -qF "$file:1:" <<<"$output"; then
      echo "not caught: $file: $text"
      failed=1
    fi
  elif [ "$status" -ne 0 ]; then
    echo "refused although allowed: $file: $text"
    echo "$output"
    failed=1
  fi
}

expect fail platform/net/A.cpp '#include "library/ConnectManage.h"'
expect fail platform/ras/A.h '#include "client/shell/LoginControl.h"'
expect fail platform/system/A.cpp '#include "services/LineEngine.h"'
expect fail platform/http/A.cpp '#include "updater/UpdateRun.h"'
expect fail library/A.cpp '#include "client/storage/CConfigXml.h"'
expect fail client/update/A.cpp '#include "client/shell/StatusBoard.h"'
expect fail client/shell/A.cpp '#include <QWidget>'
expect fail client/records/A.h '#include <QtWidgets/QLabel>'
expect fail updater/UpdateRun.cpp '#include <QMessageBox>'
expect fail services/A.cpp '  #  include <QApplication>'

expect pass platform/net/A.cpp '#include "platform/ras/RasApi.h"'
expect pass library/A.cpp '#include "platform/net/DefaultEntry.h"'
expect pass client/shell/A.cpp '#include "library/StatusSink.h"'
expect pass client/update/A.cpp '#include "client/common/UiThreadMessageBox.h"'
expect pass client/common/QtUiThread.cpp '#include <QThread>'
expect pass client/shell/window/A.cpp '#include <QWidget>'
expect pass client/records/window/A.cpp '#include <QTableView>'
expect pass updater/CUpdaterDlg.cpp '#include <QDialog>'
expect pass client/common/QtMessageBox.cpp '#include <QMessageBox>'

exit "$failed"
