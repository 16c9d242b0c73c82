#!/usr/bin/env bash
# A private GNOME-like Wayland desktop for the portal route: headless mutter, the desktop
# portal with its GNOME backend, a session bus and the accessibility bus with its switch on.
#
#   tests/wayland-portal/mutter-session.sh BUILD_DIR              runs BUILD_DIR's PortalRouteTest
#   tests/wayland-portal/mutter-session.sh BUILD_DIR -- CMD ARGS  runs CMD inside the same session instead
#
# mutter and the portal belong to a user session: run as root, the script creates the user
# karvo-wayland once and runs everything as that user (BUILD_DIR's files must be readable
# by it; a directory above BUILD_DIR that the user cannot enter gets an ACL entry for the
# session's length). Everything lives in one run folder; the processes it started are taken
# down at the end, and the folder is kept (its path printed) when the command fails.
#
# Inside, the command finds:
#   WAYLAND_DISPLAY, XDG_RUNTIME_DIR             the compositor (no virtual keyboard, no
#                                                data-control: the portal is the only way in)
#   DBUS_SESSION_BUS_ADDRESS                     the session bus, accessibility switched on,
#                                                org.freedesktop.portal.Desktop answering
#   XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME, no DISPLAY
#   KARVO_PORTAL_RUN_DIR                         the run folder (logs: mutter.log, portal.log, ...)
#   KARVO_PORTAL_TOOLS                           this folder
#   KARVO_E2E_SITE, KARVO_E2E_DEVTOOLS_PORT,     the fixture site of tests/e2e and a Chromium
#   KARVO_E2E_CHROMIUM_PID, KARVO_E2E_TOOLS      running as a native Wayland client, as the
#                                                end-to-end support code expects them
#
# The portal's consent dialog comes up for every new remote-desktop session (Debian 12's
# portal keeps no restore token); tools/accept-consent.py accepts it through AT-SPI.
set -euo pipefail

user=karvo-wayland
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || {
  echo "usage: $0 BUILD_DIR [-- CMD ARGS...]" >&2
  exit 2
}
build=$(cd "$1" && pwd)

# ---- as root: hand over to the unprivileged user ------------------------------------------
if [ "$(id -u)" -eq 0 ]; then
  if ! id -u "$user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      id -u "$user" >/dev/null # another test bed may have created it meanwhile
  fi
  as_user() { setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"; }
  # Directories the user must pass through to reach the build and this script.
  granted=()
  for target in "$build" "$here"; do
    dir=$target
    path=()
    while [ "$dir" != / ]; do
      path=("$dir" "${path[@]}")
      dir=$(dirname "$dir")
    done
    for dir in "${path[@]}"; do
      if ! as_user test -x "$dir"; then
        if ! command -v setfacl >/dev/null || getfacl -p "$dir" 2>/dev/null | grep -q "^user:$user:"; then
          echo "portal: $user cannot enter $dir" >&2
          exit 1
        fi
        setfacl -m "u:$user:x" "$dir"
        granted+=("$dir")
      fi
    done
  done
  if ! as_user test -r "$build/CMakeCache.txt"; then
    echo "portal: $user cannot read $build" >&2
    exit 1
  fi
  status=0
  env -u TMPDIR setpriv --reuid="$user" --regid="$user" --init-groups -- "$here/mutter-session.sh" "$@" || status=$?
  for dir in "${granted[@]}"; do setfacl -x "u:$user" "$dir"; done
  exit "$status"
fi

# ---- as the user: the session -------------------------------------------------------------
shift
command=()
if [ "${1:-}" = "--" ]; then
  shift
  command=("$@")
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/karvo-portal.XXXXXX")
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
  # A service the bus started may have mounted a file system here (the document portal,
  # on runtime/doc) and been killed before taking it away.
  local mounted
  while read -r mounted; do
    fusermount3 -u -z "$mounted" 2>/dev/null || fusermount -u -z "$mounted" 2>/dev/null
  done < <(awk -v run="$run/" 'index($5, run) == 1 { print $5 }' /proc/self/mountinfo)
  if [ "$status" -ne 0 ]; then
    echo "portal: logs kept in $run" >&2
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
  echo "portal: timed out waiting for $what" >&2
  return 1
}
bus_has() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q true; }

mkdir -p "$run"/{home,config,cache,data,runtime,portals}
chmod 700 "$run/runtime"
export HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache XDG_DATA_HOME=$run/data
export XDG_RUNTIME_DIR=$run/runtime
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
export QT_QPA_PLATFORM=wayland QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# Settings in memory: nothing of the machine's desktop settings, nothing left behind.
export GSETTINGS_BACKEND=memory

# Private session bus, in its own process group with the services it starts on demand
# (mutter asks for gvfs, the portal for its document store).
setsid dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$run/bus-address" >"$run/dbus.log" 2>&1 &
started+=("-$!")
wait_for "the session bus" 100 test -s "$run/bus-address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# Accessibility bus, with the switch on before any client starts.
setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run/a11y-bus.log" 2>&1 &
started+=("-$!")
wait_for "the accessibility bus" 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
if ! dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled | grep -q true; then
  echo "portal: the accessibility switch does not read on" >&2
  exit 1
fi

# Headless mutter: its own Wayland display, no X11, one virtual monitor; its remote-desktop
# service goes on the session bus.
mutter --headless --wayland --no-x11 --virtual-monitor 1600x1000 --wayland-display=wayland-karvo \
  >"$run/mutter.log" 2>&1 &
started+=($!)
export WAYLAND_DISPLAY=wayland-karvo
wait_for "mutter's display" 150 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
wait_for "mutter's remote desktop" 150 bus_has org.gnome.Mutter.RemoteDesktop

# The portal with the GNOME backend only (no other backend is auto-started), each started
# here so that teardown takes down exactly these.
cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$run/portals/"
/usr/libexec/xdg-permission-store --replace >"$run/permission-store.log" 2>&1 &
started+=($!)
wait_for "the permission store" 100 bus_has org.freedesktop.impl.portal.PermissionStore
/usr/libexec/xdg-desktop-portal-gnome >"$run/portal-gnome.log" 2>&1 &
started+=($!)
wait_for "the portal's GNOME backend" 150 bus_has org.freedesktop.impl.portal.desktop.gnome
XDG_DESKTOP_PORTAL_DIR=$run/portals /usr/libexec/xdg-desktop-portal --replace >"$run/portal.log" 2>&1 &
started+=($!)
wait_for "the portal" 150 bus_has org.freedesktop.portal.Desktop

# Fixture site on a free local port.
site=$(cd "$here/../e2e" && pwd)
python3 -u -m http.server --bind 127.0.0.1 --directory "$site/site" 0 >"$run/site.log" 2>&1 &
started+=($!)
wait_for "the fixture site" 100 grep -q "port" "$run/site.log"
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$run/site.log" | head -n1)
export KARVO_E2E_SITE="http://127.0.0.1:$port"

# Chromium as a native Wayland client, in its own process group (it forks helpers).
mkdir -p "$run/chromium"
setsid chromium --ozone-platform=wayland --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --no-default-browser-check \
  --password-store=basic --disable-features=Translate,TranslateUI --disable-session-crashed-bubble \
  --window-size=1200,900 --remote-debugging-port=0 --user-data-dir="$run/chromium" about:blank \
  >"$run/chromium.log" 2>&1 &
chromium_pid=$!
disown "$chromium_pid" # its exit by signal at teardown is expected, not news
started+=("-$chromium_pid")
wait_for "Chromium's debugging port" 300 test -s "$run/chromium/DevToolsActivePort"
export KARVO_E2E_DEVTOOLS_PORT=$(head -n1 "$run/chromium/DevToolsActivePort")
export KARVO_E2E_CHROMIUM_PID=$chromium_pid KARVO_E2E_RUN_DIR=$run KARVO_E2E_TOOLS=$site

export KARVO_PORTAL_RUN_DIR=$run KARVO_PORTAL_TOOLS=$here
cd "$run"
if [ ${#command[@]} -gt 0 ]; then
  "${command[@]}"
else
  "$build/tests/wayland-portal/PortalRouteTest"
fi
