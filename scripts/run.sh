#!/usr/bin/env bash
# Installs what is missing, builds, and runs the spooler service in the
# foreground on a home folder inside the checkout (PLENOR_HOME overrides it).
# Stop it with Ctrl+C.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build/release" --parallel "$(nproc)"
export PLENOR_HOME=${PLENOR_HOME:-$top/home}
mkdir -p "$PLENOR_HOME"
exec "$top/build/release/apps/plenorqen/PlenorQEN" service
