#!/usr/bin/env bash
# End-to-end tests against a real Chromium on a private X display and session:
#   tests/e2e/run-e2e.sh BUILD_DIR              runs the tests labelled e2e in BUILD_DIR
#   tests/e2e/run-e2e.sh BUILD_DIR -- CMD ARGS  runs CMD inside the same environment instead
# Brings up Xvfb, a session bus, the accessibility bus with its switch on, the fixture site
# and Chromium, all inside one run folder; takes down exactly the processes it started.
set -euo pipefail

build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
command=()
if [ "${1:-}" = "--" ]; then
  shift
  command=("$@")
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/karvo-e2e.XXXXXX")
started=()   # pids (or -pgid for process groups) in start order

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
  if [ "$status" -ne 0 ]; then
    echo "e2e: logs kept in $run" >&2
  else
    rm -rf "$run"
  fi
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
  echo "e2e: timed out waiting for $what" >&2
  return 1
}

mkdir -p "$run"/{home,config,cache,data,runtime}
chmod 700 "$run/runtime"
export HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache XDG_DATA_HOME=$run/data
export XDG_RUNTIME_DIR=$run/runtime
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER
# Our processes must not lean on the desktop's own GLib main context (see the backend).
export QT_NO_GLIB=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0

# X server on the first free display.
exec 3>"$run/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$run/xvfb.log" 2>&1 &
started+=($!)
exec 3>&-
wait_for "Xvfb" 100 test -s "$run/display"
export DISPLAY=":$(head -n1 "$run/display")"

# Private session bus.
eval "$(dbus-launch --sh-syntax)"
started+=("$DBUS_SESSION_BUS_PID")
export DBUS_SESSION_BUS_ADDRESS

# Accessibility bus, with the switch on before any browser starts. Memory settings keep
# the switch's default away from the machine's desktop settings.
GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run/a11y-bus.log" 2>&1 &
started+=($!)
a11y_get() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled
}
wait_for "the accessibility bus" 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
if ! a11y_get | grep -q true; then
  echo "e2e: the accessibility switch does not read on" >&2
  exit 1
fi

source "$here/browser-env.sh"
start_site
start_chromium

cd "$run"
if [ ${#command[@]} -gt 0 ]; then
  "${command[@]}"
else
  # The first-run case first, while no accessibility client has read the browser yet.
  fresh='^FreshBrowser\.'
  status=0
  ctest --test-dir "$build" -L e2e -R "$fresh" --output-on-failure --timeout 300 || status=1
  ctest --test-dir "$build" -L e2e -E "$fresh" --output-on-failure --timeout 300 || status=1
  exit "$status"
fi
