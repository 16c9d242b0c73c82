#!/usr/bin/env bash
# The end-to-end environment on Wayland, inside the headless sway of
# tests/wayland/sway-session.sh: the fixture site and Chromium as a native Wayland client,
# then the given command (a test program, the benchmark's tool) with what AtspiPage and
# E2eSession need to find them:
#   tests/wayland/sway-session.sh BUILD_DIR -- tests/e2e/wayland-e2e.sh CMD ARGS
# Takes down exactly what it started. Outside a sway session it exits 77 (CTest: skipped),
# or fails under CI.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/session-lib.sh
source "$here/../support/session-lib.sh"
session_tag=wayland-e2e
if [ -z "${SWAYSOCK:-}" ] || [ -z "${WAYLAND_DISPLAY:-}" ]; then
  outside_session "needs the session of tests/wayland/sway-session.sh"
fi
[ $# -ge 1 ] || {
  echo "usage: $0 CMD ARGS..." >&2
  exit 2
}

open_run "${KARVO_WAYLAND_RUN_DIR:-${TMPDIR:-/tmp}}/e2e.XXXXXX"

# shellcheck source=browser-env.sh
source "$here/browser-env.sh"
start_site
start_chromium --ozone-platform=wayland --window-position=0,0
# Shown and holding the keyboard: sway focuses a new window once it maps.
wait_for "Chromium's window" 300 sh -c "swaymsg -t get_tree | grep -q '\"pid\": $KARVO_E2E_CHROMIUM_PID'"

cd "$run"
"$@"
