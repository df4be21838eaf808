#!/usr/bin/env bash
# Installs what is missing, builds, and runs the spooler service in the
# foreground on a home folder inside the checkout (PLENOR_HOME overrides it).
# The service is recorded in that home folder's settings first (its systemd
# unit, if any, goes there too), and its event-log entries are also shown in
# the terminal. Stop it with Ctrl+C.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLENOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build/release" --parallel "$(nproc)"
export PLENOR_HOME=${PLENOR_HOME:-$top/home}
export PLENOR_SYSTEMD_UNIT_DIR=${PLENOR_SYSTEMD_UNIT_DIR:-$PLENOR_HOME/systemd}
export PLENOR_LOG_STDERR=1
mkdir -p "$PLENOR_HOME"
program="$top/build/release/apps/plenorqen/PlenorQEN"
"$program" -install -silent >/dev/null 2>&1 || true  # already recorded on later runs
exec "$program" service
