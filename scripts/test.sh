#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the plain build with warnings as
# errors, the unit tests again under AddressSanitizer/UndefinedBehaviorSanitizer, the
# engine under ThreadSanitizer, a short fuzz run, and the end-to-end tests. Every stage must
# run: a missing stage script fails the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup-debian.sh test
echo "== format"
scripts/check-format.sh

echo "== build (warnings as errors)"
scripts/build.sh build/ci -DKARVO_WERROR=ON -DKARVO_BUILD_BENCH=ON
echo "== unit tests"
ctest --test-dir build/ci --no-tests=error -LE 'e2e|wayland' --output-on-failure -j2

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build/asan -DKARVO_WERROR=ON -DKARVO_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --no-tests=error -LE 'e2e|wayland' --output-on-failure -j2

echo "== engine under ThreadSanitizer"
# Only the engine's threading is the point here: build just its tests.
scripts/build.sh build/tsan -DKARVO_WERROR=ON -DKARVO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug --target KarvoEngineTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build/tsan --no-tests=error -L engine --output-on-failure

echo "== fuzz (short)"
scripts/fuzz.sh 15

echo "== end to end"
tests/e2e/run-e2e.sh "$root/build/ci"

# The portal route's case (label wayland) brings up its own headless mutter from inside.
echo "== Wayland (headless sway; headless mutter for the portal)"
tests/wayland/sway-session.sh "$root/build/ci"
