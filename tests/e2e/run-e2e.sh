#!/usr/bin/env bash
# End-to-end tests against a real Chromium on a private X display and session:
#   tests/e2e/run-e2e.sh BUILD_DIR              runs the tests labelled e2e in BUILD_DIR
#   tests/e2e/run-e2e.sh BUILD_DIR -- CMD ARGS  runs CMD inside the same environment instead
#                                               (in the run folder: give absolute paths)
# Brings up Xvfb, a session bus, the accessibility bus with its switch on, the fixture site
# and Chromium, all inside one run folder; takes down exactly the processes it started.
#
# Run as root, the script runs everything as the unprivileged user karvo-wayland, as the
# Wayland beds do (see tests/support/session-lib.sh): BUILD_DIR's files must be readable by
# it, and the test lists CTest reads there are brought up to date first, while root can.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/session-lib.sh
source "$here/../support/session-lib.sh"
session_tag=e2e
if [ "$(id -u)" -eq 0 ] && [ $# -ge 1 ] && [ "${2:-}" != "--" ]; then
  ctest --test-dir "$1" -N -L e2e >/dev/null
fi
# As root, the same again as the unprivileged user.
desktop_arguments "$here/run-e2e.sh" CTestTestfile.cmake "$@"

open_run "${TMPDIR:-/tmp}/karvo-e2e.XXXXXX"
private_environment
# Our processes must not lean on the desktop's own GLib main context (see the backend).
export QT_NO_GLIB=1 QT_QPA_PLATFORM=xcb

# X server on the first free display.
exec 3>"$run/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$run/xvfb.log" 2>&1 &
started+=($!)
exec 3>&-
wait_for "Xvfb" 100 test -s "$run/display"
DISPLAY=":$(head -n1 "$run/display")"
export DISPLAY

# Private session bus.
eval "$(dbus-launch --sh-syntax)"
started+=("$DBUS_SESSION_BUS_PID")
export DBUS_SESSION_BUS_ADDRESS

# Accessibility bus, with the switch on before any browser starts.
start_accessibility_bus --caller-group

# shellcheck source=browser-env.sh
source "$here/browser-env.sh"
start_site
start_chromium --window-position=0,0

cd "$run"
if [ ${#command[@]} -gt 0 ]; then
  "${command[@]}"
else
  # ctest writes its logs beside the tests it runs, where the user may not write: this
  # folder's list only names the build's.
  mkdir -p "$run/ctest"
  printf 'subdirs("%s")\n' "$build" >"$run/ctest/CTestTestfile.cmake"
  # The first-run case first, while no accessibility client has read the browser yet: once
  # only, since a second run of it would find the browser read.
  fresh='^FreshBrowser\.'
  status=0
  bed_ctest 1 -L e2e -R "$fresh" || status=1
  bed_ctest 2 -L e2e -E "$fresh" || status=1
  exit "$status"
fi
