#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: only packages that are missing are installed; uses sudo when not root.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # libraries the program links
  qt6-base-dev libqt6sql6-sqlite libjpeg-dev libtiff-dev zlib1g-dev
  libcups2-dev libcurl4-openssl-dev libpam0g-dev libx11-dev libxtst-dev
  libfontconfig-dev libfreetype-dev fonts-liberation2
  # outside programs the tests use as oracles and hosts
  qpdf poppler-utils libtiff-tools libjpeg-turbo-progs imagemagick xvfb openbox xdotool
  cups-daemon cups-client cups-ipp-utils icoutils netpbm libuemf-dev
  python3-fonttools libharfbuzz-bin
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
