# shellcheck shell=bash disable=SC2154 # run is the caller's
# Sourced by run-e2e.sh (X11), wayland-e2e.sh (sway) and mutter-session.sh: the fixture site
# and the test Chromium, started inside the caller's run folder $run and recorded in its
# started list for the teardown of tests/support/session-lib.sh (whose wait_for they use).

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Fixture site on a free local port; exports KARVO_E2E_SITE.
start_site() {
  python3 -u "$e2e_dir/tools/site.py" "$e2e_dir/site" >"$run/site.log" 2>&1 &
  started+=("$!")
  wait_for "the fixture site" 100 grep -q "port" "$run/site.log"
  local port
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$run/site.log" | head -n1)
  export KARVO_E2E_SITE="http://127.0.0.1:$port"
}

# The flags every test Chromium takes (chromium.flags, also read by SecondBrowser.cpp).
chromium_flags() {
  grep -v -e '^#' -e '^$' "$e2e_dir/chromium.flags"
}

# Chromium in its own process group (it forks helpers), with any extra flags given; exports
# what the tests need to find it. Pages are opened through its DevTools pipe, whose two ends
# are FIFOs in a folder of the run only this user can enter (no port any local user could
# reach); the bed holds both FIFOs open, so Chromium never sees the pipe end between calls
# of tools/devtools.py.
start_chromium() {
  local flags devtools=$run/devtools
  mapfile -t flags < <(chromium_flags)
  mkdir -m 700 "$devtools"
  mkfifo -m 600 "$devtools/in" "$devtools/out"
  # shellcheck disable=SC2034 # held open, never used
  exec {devtools_in}<>"$devtools/in" {devtools_out}<>"$devtools/out"
  mkdir -p "$run/chromium"
  setsid chromium "${flags[@]}" --window-size=1200,900 --remote-debugging-pipe \
    --user-data-dir="$run/chromium" "$@" about:blank \
    3<"$devtools/in" 4>"$devtools/out" >"$run/chromium.log" 2>&1 &
  chromium_pid=$!
  disown "$chromium_pid" # its exit by signal at teardown is expected, not news
  started+=("-$chromium_pid")
  export KARVO_E2E_DEVTOOLS=$devtools
  if ! python3 "$e2e_dir/tools/devtools.py" ready; then
    echo "$session_tag: Chromium does not answer on its DevTools pipe" >&2
    return 1
  fi
  export KARVO_E2E_CHROMIUM_PID=$chromium_pid
  export KARVO_E2E_RUN_DIR=$run
  export KARVO_E2E_TOOLS=$e2e_dir
}
