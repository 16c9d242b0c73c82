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
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  fi
  as_user() { setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"; }
  # Directories the user must pass through to reach the build and this script get an ACL
  # entry, put back exactly at the end (every extended entry dropped where there were none).
  granted=()
  put_back() {
    for entry in "${granted[@]}"; do
      if [ "${entry%%:*}" = -b ]; then setfacl -b "${entry#*:}"; else setfacl -x "u:$user" "${entry#*:}"; fi
    done
  }
  trap put_back EXIT
  for target in "$build" "$here"; do
    dir=$target
    path=()
    while [ "$dir" != / ]; do
      path=("$dir" "${path[@]}")
      dir=$(dirname "$dir")
    done
    for dir in "${path[@]}"; do
      as_user test -x "$dir" && continue
      if ! command -v setfacl >/dev/null || getfacl -p "$dir" 2>/dev/null | grep -q "^user:$user:"; then
        echo "wayland: $user cannot enter $dir" >&2
        exit 1
      fi
      if [ -z "$(getfacl --skip-base -p "$dir" 2>/dev/null)" ]; then
        granted+=("-b:$dir")
      else
        granted+=("-x:$dir")
      fi
      setfacl -m "u:$user:x" "$dir"
    done
  done
  if ! as_user test -r "$build/CTestTestfile.cmake"; then
    echo "wayland: $user cannot read $build" >&2
    exit 1
  fi
  env -u TMPDIR setpriv --reuid="$user" --regid="$user" --init-groups -- "$here/sway-session.sh" "$@" &
  session=$!
  # Stopped, the session still takes itself down before the entries go.
  trap 'kill -TERM "$session" 2>/dev/null' INT TERM
  status=0
  wait "$session" || status=$?
  while kill -0 "$session" 2>/dev/null; do wait "$session" || status=$?; done
  exit "$status"
fi

# ---- as the user: the session -------------------------------------------------------------
shift
command=()
if [ "${1:-}" = "--" ]; then
  shift
  command=("$@")
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/karvo-wayland.XXXXXX")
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
    echo "wayland: logs kept in $run" >&2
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
  echo "wayland: timed out waiting for $what" >&2
  return 1
}

mkdir -p "$run"/{home,config,cache,data,runtime}
chmod 700 "$run/runtime"
export HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache XDG_DATA_HOME=$run/data
export XDG_RUNTIME_DIR=$run/runtime
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
export QT_QPA_PLATFORM=wayland QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

# Private session bus, in its own process group with the services it starts on demand.
setsid dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$run/bus-address" >"$run/dbus.log" 2>&1 &
started+=("-$!")
wait_for "the session bus" 100 test -s "$run/bus-address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# Accessibility bus, with the switch on before any client starts. Memory settings keep the
# switch's default away from the machine's desktop settings.
GSETTINGS_BACKEND=memory setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run/a11y-bus.log" 2>&1 &
started+=("-$!")
wait_for "the accessibility bus" 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
if ! dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled | grep -q true; then
  echo "wayland: the accessibility switch does not read on" >&2
  exit 1
fi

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
[ ${#command[@]} -gt 0 ] || command=(ctest --test-dir "$run/ctest" -L wayland --output-on-failure --timeout 300)
cd "$run"
# In the background, so that a stop takes it down with the rest at once.
"${command[@]}" &
started+=($!)
wait $!
