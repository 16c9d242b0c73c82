#!/usr/bin/env bash
# Installs what running needs, builds the application alone (no tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh run
scripts/build.sh build/app -DKARVO_BUILD_TESTS=OFF --target autofill-karvo
exec build/app/KarvoForMac/shell/autofill-karvo "$@"
