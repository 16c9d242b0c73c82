#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the plain build with warnings as
# errors, the unit tests again under AddressSanitizer/UndefinedBehaviorSanitizer, the
# engine and the Linux backend's threads under ThreadSanitizer, a short fuzz run, and the
# end-to-end tests. Every stage must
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

echo "== the engine and the Linux backend's own threads under ThreadSanitizer"
# The engine on the simulated desktop; the backend's threads without a desktop (the paste
# handshake, the callback boundaries), then inside the beds: the Wayland connection and its
# clipboard on headless sway, the AT-SPI loop and the stop-key watcher on Xvfb. The portal
# stays out: its calls run inside QtDBus, GLib and libdbus, whose uninstrumented locking TSan
# reports as races before any of ours. The typing window on sway is a plain Qt application,
# taken from the uninstrumented build. The tests start helper programs (fork and exec) from
# threaded processes, which TSan allows only with die_after_fork=0.
tsan_targets=()
for target in KarvoEngineTests CrossThreadCallTest LinuxBackendPiecesTest WaylandClientsTest FillEndToEndTest; do
  tsan_targets+=(--target "$target")
done
scripts/build.sh build/tsan -DKARVO_WERROR=ON -DKARVO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug "${tsan_targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$root/scripts/tsan.supp"
ctest --test-dir build/tsan --no-tests=error -L 'engine|linux' -E '^PortalSessionTest$' --output-on-failure
# shellcheck disable=SC2016 # expanded inside the session, which sets it
KARVO_TYPING_TARGET=$root/build/ci/tests/wayland/WaylandTypingTarget tests/wayland/sway-session.sh "$root/build/tsan" -- bash -c \
  'ctest --test-dir "$KARVO_WAYLAND_CTEST_DIR" --no-tests=error -R "^(WaylandSession|VirtualKeymapTest)\." --output-on-failure'
tests/e2e/run-e2e.sh "$root/build/tsan" -- "$root/build/tsan/tests/e2e/FillEndToEndTest" --gtest_filter='LinuxBackend.*'
unset TSAN_OPTIONS

echo "== fuzz (short)"
scripts/fuzz.sh 15

echo "== end to end"
tests/e2e/run-e2e.sh "$root/build/ci"

# The portal route's case (label wayland) brings up its own headless mutter from inside.
echo "== Wayland (headless sway; headless mutter for the portal)"
tests/wayland/sway-session.sh "$root/build/ci"
