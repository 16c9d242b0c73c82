#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Idempotent and quiet:
# apt-get runs only when a package is missing. Needs root (or sudo).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  # core
  libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  # application
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev
  libatspi2.0-dev libglib2.0-dev libxtst-dev libx11-dev
  fonts-thai-tlwg fonts-dejavu-core
  # packaging
  dpkg-dev file
  # desktop session for the window and the end-to-end tests
  xvfb xauth dbus-x11 at-spi2-core x11-utils xdotool chromium imagemagick python3
)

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
