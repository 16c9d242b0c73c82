# shellcheck shell=bash disable=SC2154 # session_tag is the caller's
# Sourced by the test beds (tests/e2e/run-e2e.sh, tests/e2e/wayland-e2e.sh,
# tests/wayland/sway-session.sh, tests/wayland-portal/mutter-session.sh): the run folder and
# its teardown, waiting, the private environment, the buses, and the hand-over from root.
# The caller sets session_tag (the prefix of its messages) before using any of it.
#
# A bed records every process it starts in started (a pid, or -pgid for a process group),
# in start order; the teardown takes down exactly those, last first.

session_user=karvo-wayland

# Makes the run folder $run from the mktemp template, and tears it down on exit.
open_run() {
  run=$(mktemp -d "$1")
  started=()
  trap close_run EXIT
  trap 'exit 130' INT TERM
}

# The EXIT trap: TERM to everything started, then up to 5 s each to go before KILL; the run
# folder is removed on success and kept (its path printed) on failure.
close_run() {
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
  # Where a CI log is read from its end: what failed, again, last.
  if [ -s "$run/failures" ]; then
    echo "$session_tag: what the failing cases printed:" >&2
    cat "$run/failures" >&2
  fi
  if [ "$status" -ne 0 ]; then
    echo "$session_tag: logs kept in $run" >&2
  else
    rm -rf "$run"
  fi
  exit "$status"
}

# A bed started outside the session it needs: skipped (77, CTest's SKIP_RETURN_CODE) on a
# developer's machine; a failure under CI (CI=true), where that session not being there means
# a bed did not come up.
outside_session() { # message
  echo "$session_tag: $1" >&2
  [ "${CI:-}" != true ] || exit 1
  exit 77
}

# ctest on the bed's own test list ($run/ctest, see the beds) with ctest's ARGS. A case that
# fails is run once more (TRIES 2) unless it can only be run once (TRIES 1): a real desktop
# and browser have their slow moments. Whatever failed, even when it passed the second time,
# is kept for close_run to print last.
bed_ctest() { # TRIES, ARGS...
  local status=0 tries=$1
  shift
  ctest --test-dir "$run/ctest" --no-tests=error --output-on-failure --timeout 300 \
    --repeat "until-pass:$tries" "$@" || status=$?
  local log=$run/ctest/Testing/Temporary/LastTest.log
  [ ! -f "$log" ] || awk -f "$(dirname "${BASH_SOURCE[0]}")/failure-digest.awk" "$log" >>"$run/failures"
  return "$status"
}

wait_for() { # description, tries (0.1 s each), command...
  local what=$1 tries=$2
  shift 2
  for _ in $(seq "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "$session_tag: timed out waiting for $what" >&2
  return 1
}

# Home, XDG folders and runtime folder inside the run folder, a fixed locale, no session
# manager or Wayland display of the machine, and accessibility on for Qt and GTK clients.
private_environment() {
  mkdir -p "$run"/{home,config,cache,data,runtime}
  chmod 700 "$run/runtime"
  export HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache XDG_DATA_HOME=$run/data
  export XDG_RUNTIME_DIR=$run/runtime
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset WAYLAND_DISPLAY SESSION_MANAGER
  export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
}

# Private session bus, in its own process group with the services it starts on demand;
# exports DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  setsid dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$run/bus-address" >"$run/dbus.log" 2>&1 &
  started+=("-$!")
  wait_for "the session bus" 100 test -s "$run/bus-address"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run/bus-address")
  export DBUS_SESSION_BUS_ADDRESS
}

# Accessibility bus, with the switch on before any client starts: the launcher and its bus
# in a process group of their own (--own-group) or in the caller's (--caller-group). Memory
# settings keep the switch's default away from the machine's desktop settings.
start_accessibility_bus() {
  if [ "$1" = --own-group ]; then
    GSETTINGS_BACKEND=memory setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run/a11y-bus.log" 2>&1 &
    started+=("-$!")
  else
    GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run/a11y-bus.log" 2>&1 &
    started+=("$!")
  fi
  wait_for "the accessibility bus" 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
  if ! dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled | grep -q true; then
    echo "$session_tag: the accessibility switch does not read on" >&2
    exit 1
  fi
}

# The arguments of a desktop bed, BUILD_DIR [-- CMD ARGS...]: sets build and command (empty
# without --). As root, runs SCRIPT with them as $session_user instead (see below), where
# BUILD_DIR/READABLE must be readable.
# shellcheck disable=SC2034 # command is the bed's
desktop_arguments() { # SCRIPT, READABLE, the bed's arguments...
  local script=$1 readable=$2
  shift 2
  [ $# -ge 1 ] || {
    echo "usage: $0 BUILD_DIR [-- CMD ARGS...]" >&2
    exit 2
  }
  build=$(cd "$1" && pwd)
  if [ "$(id -u)" -eq 0 ]; then
    run_as_session_user "$build" "$readable" "$script" "$@"
  fi
  shift
  command=()
  if [ "${1:-}" = "--" ]; then
    shift
    command=("$@")
  fi
}

# As root: runs SCRIPT ARGS as $session_user (created once), and exits with its status. The
# directories the user must pass through to reach BUILD_DIR and SCRIPT's folder get an ACL
# entry; each one's whole ACL is saved first and put back as it was at the end (mask and
# default entries included). The user must be able to read BUILD_DIR/READABLE, and gets only
# the environment of session_environment.
run_as_session_user() { # BUILD_DIR, READABLE, SCRIPT, ARGS...
  local build=$1 readable=$2 script=$3
  shift 3
  if ! id -u "$session_user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$session_user" ||
      id -u "$session_user" >/dev/null # another test bed may have created it meanwhile
  fi
  acl_saved=$(mktemp -d "${TMPDIR:-/tmp}/karvo-acl.XXXXXX")
  granted=()
  trap put_back_acl EXIT
  local target dir path
  for target in "$build" "$(dirname "$script")"; do
    dir=$target
    path=()
    while [ "$dir" != / ]; do
      path=("$dir" "${path[@]}")
      dir=$(dirname "$dir")
    done
    for dir in "${path[@]}"; do
      as_session_user test -x "$dir" && continue
      if ! command -v setfacl >/dev/null || getfacl -p "$dir" 2>/dev/null | grep -q "^user:$session_user:"; then
        echo "$session_tag: $session_user cannot enter $dir" >&2
        exit 1
      fi
      getfacl -p "$dir" >"$acl_saved/${#granted[@]}"
      granted+=("$dir")
      setfacl -m "u:$session_user:x" "$dir"
    done
  done
  if ! as_session_user test -r "$build/$readable"; then
    echo "$session_tag: $session_user cannot read $build" >&2
    exit 1
  fi
  local environment
  mapfile -d '' -t environment < <(session_environment)
  env -i "${environment[@]}" setpriv --reuid="$session_user" --regid="$session_user" --init-groups -- "$script" "$@" &
  session=$!
  # Stopped, the session still takes itself down before the entries go.
  trap 'kill -TERM "$session" 2>/dev/null' INT TERM
  local status=0
  wait "$session" || status=$?
  while kill -0 "$session" 2>/dev/null; do wait "$session" || status=$?; done
  exit "$status"
}

as_session_user() { setpriv --reuid="$session_user" --regid="$session_user" --init-groups -- "$@"; }

# What crosses from root to the session user, as NAME=value strings ended by NUL: the command path, the
# terminal, CI, and the settings of our tests and the tools under them. The bed makes its own
# home, runtime folder and buses; nothing else of root's session is the user's business.
session_environment() {
  local name
  for name in $(compgen -e); do
    case $name in
      PATH | TERM | CI | KARVO_* | GTEST_* | CTEST_* | ASAN_OPTIONS | UBSAN_OPTIONS | TSAN_OPTIONS | LSAN_OPTIONS)
        printf '%s=%s\0' "$name" "${!name}"
        ;;
    esac
  done
}

put_back_acl() {
  local i
  for i in "${!granted[@]}"; do
    setfacl --restore="$acl_saved/$i" || echo "$session_tag: the ACL of ${granted[i]} was not put back" >&2
  done
  rm -rf "$acl_saved"
}
