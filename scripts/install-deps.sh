#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Does nothing when all of them are there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev libqt5opengl5-dev qttools5-dev qttools5-dev-tools libqt5x11extras5-dev libxcb1-dev
  libboost-all-dev libpolyclipping-dev lib3mf-dev libusb-1.0-0-dev
  zlib1g-dev libzip-dev zipcmp zipmerge ziptool
  libglew-dev libglu1-mesa-dev libgl1-mesa-dri
  libcgal-dev libgmp-dev libmpfr-dev libtbb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-dejavu-core gpx iproute2 python3
  python3-aiosmtpd openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
