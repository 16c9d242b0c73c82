#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh DIR [cmake options...] [--target T...]
set -euo pipefail
dir=$1; shift
configure=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then targets+=(--target "$2"); shift 2; else configure+=("$1"); shift; fi
done
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}" -- -j"$(nproc)"
