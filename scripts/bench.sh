#!/usr/bin/env bash
# Builds the core benchmark (Release) and runs it: scripts/bench.sh [benchmark options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KARVO_BENCH_DIR:-build/bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVO_BUILD_APP=OFF -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --target bench_parse_rows -- -j"$(nproc)"
"$dir/bench/bench_parse_rows" "$@"
