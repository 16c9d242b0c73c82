#!/usr/bin/env bash
# Starts the application under Xvfb with KARVO_SNAPSHOT and checks that it leaves a PNG of
# its window and exits 0. Usage: snapshot-xvfb.sh APP OUTPUT.png
set -euo pipefail
app=$1 out=$2
rm -f "$out"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
status=0
XDG_CONFIG_HOME=$config KARVO_SNAPSHOT=$out timeout 60 \
  xvfb-run -a -s "-screen 0 1280x900x24" "$app" >/dev/null || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ -s "$out" ] || { echo "no picture written"; exit 1; }
[ "$(head -c 8 "$out" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "not a PNG"; exit 1; }
echo "snapshot: $out"
