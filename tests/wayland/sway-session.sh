#!/usr/bin/env bash
# A private Wayland desktop for tests: headless sway with a keyboard in its seat, a session
# bus and the accessibility bus with its switch on.
#
#   tests/wayland/sway-session.sh BUILD_DIR              runs the tests labelled wayland in BUILD_DIR
#   tests/wayland/sway-session.sh BUILD_DIR -- CMD ARGS  runs CMD inside the same session instead
#                                                        (in the run folder: give absolute paths)
#
# sway refuses to run as root: run as root, the script creates the user karvo-wayland once
# and runs everything as that user (BUILD_DIR's files must be readable by it; a directory
# above BUILD_DIR that the user cannot enter gets an ACL entry for the session's length).
# Everything lives in one run folder; the processes it started are taken down at the end,
# and the folder is kept (its path printed) when the command fails.
#
# Inside, the command finds:
#   WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK   the compositor (swaymsg works)
#   DBUS_SESSION_BUS_ADDRESS                     the session bus, accessibility switched on
#   XDG_SESSION_TYPE=wayland, no DISPLAY         Chromium and Qt pick Wayland
#   KARVO_WAYLAND_RUN_DIR                        the run folder (logs: sway.log, ...)
#   KARVO_WAYLAND_TOOLS                          this folder
#   KARVO_WAYLAND_CTEST_DIR                      for ctest --test-dir: BUILD_DIR's tests, with
#                                                ctest's own files kept in the run folder
#
# The seat's keyboard: with no keyboard in the seat no window becomes active and the first
# key sent is lost; and once the keyboard last used is destroyed, a client started after
# gets the keyboard focus without a keymap (Chromium crashes on it; sway 1.7 does not hand
# the seat to a keyboard still there). So a keyboard that has pressed Shift stays in the
# seat for the whole session, and each time a keyboard leaves, a new one presses Shift.
# shellcheck source-path=SCRIPTDIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/session-lib.sh
source "$here/../support/session-lib.sh"
session_tag=wayland
# As root, the same again as the unprivileged user.
desktop_arguments "$here/sway-session.sh" CTestTestfile.cmake "$@"

open_run "${TMPDIR:-/tmp}/karvo-wayland.XXXXXX"
private_environment
unset DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland

start_session_bus
start_accessibility_bus --own-group

# Headless sway: software rendering, no input devices of the machine, no Xwayland.
cat >"$run/sway.conf" <<'EOF'
xwayland disable
output HEADLESS-1 resolution 1600x1000 position 0 0
focus_follows_mouse no
default_border none
EOF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway --config "$run/sway.conf" >"$run/sway.log" 2>&1 &
started+=($!)
sway_pid=$!
wait_for "sway's sockets" 100 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock"
wait_for "sway's sockets" 100 compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]"
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.$sway_pid.sock" | head -n1)
WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" | head -n1)")
export SWAYSOCK WAYLAND_DISPLAY
wait_for "sway's IPC" 100 swaymsg -t get_version

# The seat's keyboard (see above): one that has pressed Shift, and a fresh one each time a
# keyboard leaves the seat (sway does not hand the seat back to a remaining one). The
# watcher and its keyboards share one process group.
keep_keyboard='exec wtype -k Shift_L -s 2000000000'
setsid bash -c "
  $keep_keyboard &
  swaymsg -t subscribe -m -r '[\"input\"]' | while read -r event; do
    case \$event in *'\"change\": \"removed\"'*'\"type\": \"keyboard\"'*) $keep_keyboard & ;; esac
  done" >"$run/seat-keyboard.log" 2>&1 &
started+=("-$!")
wait_for "the seat's keyboard" 100 sh -c "swaymsg -t get_inputs | grep -q '\"keyboard\"'"

# ctest writes its logs beside the tests it runs, where the user may not write: this
# folder's list only names the build's.
mkdir -p "$run/ctest"
printf 'subdirs("%s")\n' "$build" >"$run/ctest/CTestTestfile.cmake"

export KARVO_WAYLAND_RUN_DIR=$run KARVO_WAYLAND_TOOLS=$here KARVO_WAYLAND_CTEST_DIR=$run/ctest
[ ${#command[@]} -gt 0 ] || command=(bed_ctest 2 -L wayland)
cd "$run"
# In the background, so that a stop takes it down with the rest at once.
"${command[@]}" &
started+=($!)
wait $!
