#!/usr/bin/env bash
# End-to-end figures on a real Chromium (figures, not pass/fail):
#   scripts/bench-e2e.sh [--wayland] [--busy] [BUILD_DIR]     (default build/ci; built by scripts/test.sh)
# On X11 (Xvfb) by default; with --wayland on headless sway, Chromium a native Wayland
# client, keys through the virtual keyboard and values through data-control, to compare.
# A 40-row x 10-heading characteristics page filled at the field delay's slider minimum
# (0.05 s): the run's time, the sum of the pauses the run must take, the overhead ratio
# (time - pauses) / pauses, and whether every value landed in its own field; the same page
# paced by the page (paced_seconds, paced_misplaced, paced_message, and paced_call_NAME: the
# time spent in each kind of backend call, with their count); then the
# median time of one focus check, of one ticked-heading read on that page and of one run-guard
# check (the window in front, compared with the run's own; made before every key).
# --busy runs two busy loops beside it (a laptop with other work), for the whole session.
set -euo pipefail
cd "$(dirname "$0")/.."
wayland=false
busy=false
while [ $# -gt 0 ]; do
  case $1 in
    --wayland) wayland=true ;;
    --busy) busy=true ;;
    *) break ;;
  esac
  shift
done
build=${1:-build/ci}
tool=$build/tests/e2e/karvo-fill-once
if [ ! -x "$tool" ]; then
  echo "build first: $tool is missing (scripts/build.sh $build)" >&2
  exit 1
fi
tool=$(cd "$(dirname "$tool")" && pwd)/karvo-fill-once

# A script for bash -c inside the session: its $ expand there, not here.
# shellcheck disable=SC2016
bench='
  set -euo pipefail
  tool=$1
  data=$KARVO_E2E_RUN_DIR/scores.txt
  paced_data=$KARVO_E2E_RUN_DIR/paced-scores.txt
  # Values 0..3 that differ from field to field, so a value in a wrong field shows; the paced
  # run types other values than the first into every field.
  for r in $(seq 0 39); do
    line=""
    for c in $(seq 1 10); do line+="$(( (r + c) % 4 ))"$'"'"'\t'"'"'; done
    printf "%s\n" "${line%$'"'"'\t'"'"'}"
  done >"$data"
  tr 0123 2301 <"$data" >"$paced_data"
  url="$KARVO_E2E_SITE/table.html?kind=characteristics&rows=40&ticked=1,2,3,4,5,6,7,8,9,10"
  start=ctl00_PageContent_TblTranscriptsQTableControlRepeater_ctl02_Q1
  out=$("$tool" --open "$url" --title "คุณลักษณะอันพึงประสงค์" --focus "$start" --data "$data" \
        --mode auto --start-delay 0 --field-delay 0.05)
  echo "$out" | grep -v "^clipboard="
  seconds=$(echo "$out" | sed -n "s/^seconds=//p")
  pauses=$(echo "$out" | sed -n "s/^pauses=//p")
  awk -v t="$seconds" -v p="$pauses" "BEGIN { printf \"overhead_ratio=%.4f (goal <= 0.015)\n\", (t - p) / p }"
  paced=$("$tool" --open "$url" --title "คุณลักษณะอันพึงประสงค์" --focus "$start" --data "$paced_data" \
        --mode auto --start-delay 0 --field-delay 0.05 --pacing page)
  echo "$paced" | sed -n -e "s/^seconds=/paced_seconds=/p" -e "s/^misplaced=/paced_misplaced=/p" \
    -e "s/^message=/paced_message=/p" -e "s/^slept=/paced_slept=/p" -e "s/^call_/paced_call_/p"
  "$tool" --open "$url" --title "คุณลักษณะอันพึงประสงค์" --focus "$start" --probe 100 |
    sed -e "s/^focus_check_ms=.*/& (goal <= 2)/" -e "s/^heading_read_ms=.*/& (goal <= 50)/" \
        -e "s/^guard_check_ms=.*/& (goal <= 0.5)/"
'
loops=()
if $busy; then
  for _ in 1 2; do
    sh -c 'while :; do :; done' &
    loops+=($!)
  done
  trap 'kill "${loops[@]}" 2>/dev/null' EXIT
  echo "busy_loops=2"
fi
if $wayland; then
  echo "desktop=sway (Wayland)"
  tests/wayland/sway-session.sh "$build" -- "$PWD/tests/e2e/wayland-e2e.sh" bash -c "$bench" bench "$tool"
else
  echo "desktop=Xvfb (X11)"
  tests/e2e/run-e2e.sh "$build" -- bash -c "$bench" bench "$tool"
fi
