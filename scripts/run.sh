#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh build/app
app=build/app/KarvoForMac/shell/autofill-karvo
if [ ! -x "$app" ]; then
  echo "The application window is not built yet."
  exit 1
fi
exec "$app" "$@"
