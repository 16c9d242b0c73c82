#!/usr/bin/env bash
# The end-to-end environment on Wayland, inside the headless sway of
# tests/wayland/sway-session.sh: the fixture site and Chromium as a native Wayland client,
# then the given command (a test program, the benchmark's tool) with what ChromiumPage and
# E2eSession need to find them:
#   tests/wayland/sway-session.sh BUILD_DIR -- tests/e2e/wayland-e2e.sh CMD ARGS
# Takes down exactly what it started. Outside a sway session it exits 77 (CTest: skipped).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${SWAYSOCK:-}" ] || [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "wayland-e2e: needs the session of tests/wayland/sway-session.sh" >&2
  exit 77
fi
[ $# -ge 1 ] || {
  echo "usage: $0 CMD ARGS..." >&2
  exit 2
}

run=$(mktemp -d "${KARVO_WAYLAND_RUN_DIR:-${TMPDIR:-/tmp}}/e2e.XXXXXX")
started=() # pids (or -pgid for process groups) in start order

teardown() {
  local status=$?
  set +e
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill -TERM -- "${started[i]}" 2>/dev/null
  done
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    local pid=${started[i]#-}
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "${started[i]}" 2>/dev/null
  done
  [ "$status" -ne 0 ] && echo "wayland-e2e: logs kept in $run" >&2
  exit "$status"
}
trap teardown EXIT
trap 'exit 130' INT TERM

wait_for() { # description, tries (0.1 s each), command...
  local what=$1 tries=$2
  shift 2
  for _ in $(seq "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "wayland-e2e: timed out waiting for $what" >&2
  return 1
}

source "$here/browser-env.sh"
start_site
start_chromium --ozone-platform=wayland
# Shown and holding the keyboard: sway focuses a new window once it maps.
wait_for "Chromium's window" 300 sh -c "swaymsg -t get_tree | grep -q '\"pid\": $KARVO_E2E_CHROMIUM_PID'"

cd "$run"
"$@"
