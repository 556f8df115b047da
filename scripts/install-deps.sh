#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running the demo need.
# Safe to run again: apt-get skips what is already there. Uses sudo when not root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libsqlite3-dev libsqlitecpp-dev libzip-dev
  # libzip's CMake package names its command-line tools, which Debian ships apart
  zipcmp zipmerge ziptool
  libshp-dev libboost-dev
  # signed editions: Ed25519 signatures and the compressed row deltas
  libsodium-dev libzstd-dev
  # fonts: a metric-compatible Arial with Cyrillic, mapped by fontconfig
  fonts-liberation2 fontconfig
  # tests and the end-to-end runs: the offscreen/xcb platforms, a virtual display, input and screenshots
  qt6-qpa-plugins xvfb xdotool x11-apps imagemagick poppler-utils
  # the window end-to-end test reads the virtual screen and closes the window through Xlib
  libx11-dev
  # the accessibility events test runs on a virtual screen with a session bus and the accessibility bus
  dbus-daemon at-spi2-core
  # scripts/package.sh: CPack's dependency lookup through dpkg-shlibdeps reads the programs with file
  file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
