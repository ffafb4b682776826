#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any
# of them is missing. Runs apt-get through sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ python3
  qt6-base-dev libgl-dev libx11-dev
  xvfb x11-xkb-utils xdotool
  libssl-dev openssl libengine-gost-openssl nettle-dev libp11-kit-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  softhsm2 opensc
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
