#!/usr/bin/env bash
# Prints the Wayland clients' figures (median VirtualKeyboard::press, median write + read
# handshake of the data-control clipboard) measured on the headless sway test bed:
#   tests/wayland/figures.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
"$here/sway-session.sh" "$build" -- "$build/tests/wayland/WaylandClientsTest" --gtest_filter='WaylandSession.Figures' |
  grep '^Wayland figures:'
