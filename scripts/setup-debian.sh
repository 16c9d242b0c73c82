#!/usr/bin/env bash
# Installs what is needed on Debian 12: scripts/setup-debian.sh [run|package|test]
#   run      building and running the application
#   package  that, and what building its Debian package needs
#   test     all of that, and what the tests, benchmarks and fuzzing need (the default)
# Idempotent and quiet: apt-get runs only when a package is missing. Needs root (or sudo).
set -euo pipefail

set_name=${1:-test}

run_packages=(
  # build
  cmake ninja-build g++ pkg-config
  # core
  libicu-dev
  # application
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev
  libatspi2.0-dev libglib2.0-dev libxtst-dev libxi-dev libx11-dev
  # our own Wayland clients (wayland-scanner comes with libwayland-dev)
  libwayland-dev libxkbcommon-dev
  fonts-thai-tlwg fonts-dejavu-core
  # the accessibility bus the application reads the browser through
  at-spi2-core
)

package_packages=(
  dpkg-dev file
)

test_packages=(
  # unit tests, benchmarks, format and shell-script checks
  libgtest-dev libgmock-dev libbenchmark-dev clang-format shellcheck
  # fuzzing (libFuzzer with the sanitizers)
  clang libclang-rt-14-dev
  # desktop session for the window snapshot and the end-to-end tests
  xvfb xauth dbus-x11 x11-utils x11-xkb-utils xdotool chromium imagemagick python3
  # the second browser of the X11 end-to-end tests
  firefox-esr
  # the Wayland test bed: headless sway, its seat keyboard, the other clipboard client, ACLs
  sway wtype wl-clipboard acl qt6-wayland
  # the portal test bed: headless mutter, the desktop portal with its GNOME backend, and
  # AT-SPI from Python to answer the portal's consent dialog
  mutter xdg-desktop-portal xdg-desktop-portal-gnome python3-gi gir1.2-atspi-2.0
)

case $set_name in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|package|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
