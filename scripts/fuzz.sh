#!/usr/bin/env bash
# Builds the libFuzzer targets of the core with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS: scripts/fuzz.sh [SECONDS]   (default 15; build folder: KARVO_FUZZ_DIR).
# In that build folder, ctest -L fuzz runs each target for 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
dir=${KARVO_FUZZ_DIR:-build/fuzz}
targets=(fuzz_parse_rows fuzz_field_id fuzz_number fuzz_table_writes)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKARVO_BUILD_APP=OFF -DKARVO_BUILD_TESTS=OFF -DKARVO_BUILD_FUZZ=ON -DKARVO_WERROR=ON >/dev/null
cmake --build "$dir" --target "${targets[@]}" -- -j"$(nproc)"

for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  log="$dir/$target.log"
  mkdir -p "$corpus"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  if ! "$dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
       -artifact_prefix="$dir/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $target FAILED (input saved in $dir/, log $log)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target: $runs executions in $seconds s"
done
