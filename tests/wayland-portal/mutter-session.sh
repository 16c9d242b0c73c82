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
#   KARVO_E2E_SITE, KARVO_E2E_DEVTOOLS,          the fixture site of tests/e2e and a Chromium
#   KARVO_E2E_CHROMIUM_PID, KARVO_E2E_TOOLS      running as a native Wayland client, as the
#                                                end-to-end support code expects them
#
# The portal's consent dialog comes up for every new remote-desktop session (Debian 12's
# portal keeps no restore token); tools/accept-consent.py accepts it through AT-SPI.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/session-lib.sh
source "$here/../support/session-lib.sh"
session_tag=portal
# As root, the same again as the unprivileged user.
desktop_arguments "$here/mutter-session.sh" CMakeCache.txt "$@"

open_run "${TMPDIR:-/tmp}/karvo-portal.XXXXXX"
bus_has() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q true; }

private_environment
mkdir -p "$run/portals"
unset DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=wayland
# Settings in memory: nothing of the machine's desktop settings, nothing left behind.
export GSETTINGS_BACKEND=memory

# The session bus's services started on demand: mutter asks for gvfs, the portal for its
# document store.
start_session_bus
start_accessibility_bus --own-group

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

# The fixture site of tests/e2e, and Chromium as a native Wayland client.
# shellcheck source=../e2e/browser-env.sh
source "$here/../e2e/browser-env.sh"
start_site
start_chromium --ozone-platform=wayland

export KARVO_PORTAL_RUN_DIR=$run KARVO_PORTAL_TOOLS=$here
cd "$run"
if [ ${#command[@]} -gt 0 ]; then
  "${command[@]}"
else
  "$build/tests/wayland-portal/PortalRouteTest"
fi
