#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: only packages that are missing are installed; uses sudo when not root.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # libraries the program links
  qt6-base-dev libqt6sql6-sqlite libjpeg-dev libtiff-dev zlib1g-dev
  libcups2-dev libcurl4-openssl-dev libpam0g-dev libx11-dev libxtst-dev
  libfontconfig-dev libfreetype-dev fonts-liberation2
  # a second font family for the font package tests
  fonts-dejavu-core
  # form password digests (PBKDF2 from libcrypto)
  libssl-dev
  # the sRGB profile of PDF/A files, made at build time
  liblcms2-dev
  # the text layer's Thai, Japanese and Korean fixed-pitch faces
  fonts-tlwg-mono fonts-ipafont-gothic fonts-nanum-coding
  # the PDF writer's font subsetting tests and fuzz seeds
  fonts-dejavu-core
  # the PostScript and PDF converter runs Ghostscript (PostScript) and
  # poppler's pdftotext (PDF)
  ghostscript
  # outside programs the tests use as oracles and hosts
  qpdf poppler-utils poppler-data libtiff-tools libjpeg-turbo-progs imagemagick xvfb openbox xdotool
  cups-daemon cups-client cups-ipp-utils icoutils netpbm giflib-tools libuemf-dev
  python3-fonttools libharfbuzz-bin mupdf-tools
  # the PDF writer's metadata oracles
  libxml2-utils libimage-exiftool-perl
  # barcode decoders and an independent encoder (oracles), libzint for the benchmark
  libzxing-dev zxing-cpp-tools zbar-tools zint libzint-dev
  # benchmarks: instruction counts beside the peer tools, cairo as the PDF writer's peer
  valgrind libcairo2-dev
  # the print-run benchmark's peer: the CUPS filter texttopdf
  cups-filters
  # a German locale: number output is checked under a comma decimal separator
  locales
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a | grep -qix 'de_DE.utf8'; then
  echo "Generating the de_DE.UTF-8 locale"
  "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  "${sudo[@]}" locale-gen
fi
