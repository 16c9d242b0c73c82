# shellcheck shell=bash disable=SC2154 # run is the caller's
# Sourced by run-e2e.sh (X11), wayland-e2e.sh (sway) and mutter-session.sh: the fixture site
# and the test Chromium, started inside the caller's run folder $run and recorded in its
# started list for the teardown of tests/support/session-lib.sh (whose wait_for they use).

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Fixture site on a free local port; exports KARVO_E2E_SITE.
start_site() {
  python3 -u -m http.server --bind 127.0.0.1 --directory "$e2e_dir/site" 0 >"$run/site.log" 2>&1 &
  started+=("$!")
  wait_for "the fixture site" 100 grep -q "port" "$run/site.log"
  local port
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$run/site.log" | head -n1)
  export KARVO_E2E_SITE="http://127.0.0.1:$port"
}

# Chromium in its own process group (it forks helpers), remote debugging on a free port for
# opening pages, with any extra flags given; exports what the tests need to find it.
start_chromium() {
  mkdir -p "$run/chromium"
  setsid chromium --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --no-default-browser-check --password-store=basic \
    --disable-features=Translate,TranslateUI --disable-session-crashed-bubble \
    --window-size=1200,900 --remote-debugging-port=0 --user-data-dir="$run/chromium" "$@" about:blank \
    >"$run/chromium.log" 2>&1 &
  chromium_pid=$!
  disown "$chromium_pid" # its exit by signal at teardown is expected, not news
  started+=("-$chromium_pid")
  wait_for "Chromium's debugging port" 300 test -s "$run/chromium/DevToolsActivePort"
  KARVO_E2E_DEVTOOLS_PORT=$(head -n1 "$run/chromium/DevToolsActivePort")
  export KARVO_E2E_DEVTOOLS_PORT
  export KARVO_E2E_CHROMIUM_PID=$chromium_pid
  export KARVO_E2E_RUN_DIR=$run
  export KARVO_E2E_TOOLS=$e2e_dir
}
