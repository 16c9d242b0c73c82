#!/usr/bin/env bash
# Runs inside tests/e2e/run-e2e.sh, first, while no accessibility client has read the browser:
#   tests/e2e/run-e2e.sh BUILD_DIR -- tests/e2e/fresh-browser.sh BUILD_DIR
# The teacher clicks the field before anything has asked Chromium for its page; the first
# run must still find that field and fill from it.
set -euo pipefail
build=$(cd "$1" && pwd)

python3 "$KARVO_E2E_TOOLS/tools/devtools.py" open \
  "$KARVO_E2E_SITE/table.html?kind=characteristics&rows=3&ticked=1,2"
sleep 2
xdotool search --name " - Chromium$" windowraise windowfocus --sync
# The first score input of the first row, where run-e2e.sh's window shows it.
xdotool mousemove 151 166 click 1
sleep 1
printf '1\t2\n3\t0\n' >fresh-data.txt
out=$("$build/tests/e2e/karvo-fill-once" --data fresh-data.txt --start-delay 0 --field-delay 0.05)
echo "$out"
if grep -qx 'message=เสร็จสิ้น' <<<"$out"; then
  echo "fresh browser: 1 passed, 0 failed"
else
  echo "fresh browser: the field focused before the first read was not found" >&2
  exit 1
fi
