#!/usr/bin/env bash
# run.sh - sets up, builds and starts the client with the line service.
#
# On a desktop the client opens at the right edge of the screen; log in with
# the operator's demo account (user "demo", password "demo123").
# Without a display (no $DISPLAY / $WAYLAND_DISPLAY, or RUN_HEADLESS=1) the
# client runs on Qt's offscreen platform, logs in with the demo account by
# itself, prints what its window shows as the line comes up, and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
dist=build/dist
for program in Korvanel korvanel-line korvanel-lined; do
  if [ ! -x "$dist/$program" ]; then
    echo "The build made no $dist/$program, so there is nothing to start yet." >&2
    exit 1
  fi
done

demo_user=demo
demo_password=demo123

# The line service starts on first use and keeps its state in the user's
# runtime folder; the demo account is created on its first start.
if ! "$dist/korvanel-line" accounts | grep -qx "$demo_user"; then
  printf '%s\n' "$demo_password" | "$dist/korvanel-line" add-account "$demo_user" >/dev/null
fi

headless=${RUN_HEADLESS:-}
if [ -z "$headless" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi

if [ -z "$headless" ]; then
  echo "Starting the client. Log in as \"$demo_user\" with the password \"$demo_password\"."
  exec "$dist/Korvanel"
fi

echo "No display: running the client offscreen and logging in as \"$demo_user\"."
export QT_QPA_PLATFORM=offscreen
# The client's own lines go to standard output; Qt's and Chromium's notes
# about the missing display go to run.log.
log=build/run.log
status=0
printf '%s\n' "$demo_password" | KORVANEL_DEMO_LOGIN="$demo_user" "$dist/Korvanel" 2>"$log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The client ended with status $status (see $log)."
fi
exit "$status"
