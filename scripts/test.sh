#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under a virtual display.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
[ "${SKIP_INSTALL:-0}" = 1 ] || bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/check-includes.sh"
# The benchmarks are built too (not run), so that a change cannot leave them
# behind unnoticed.
bash "$ROOT/scripts/build.sh" -DBRELT_BENCH=ON
cd "$BUILD_DIR"
# At most four test programs at a time: each end-to-end test runs a whole
# browser with its helper processes. Every test runs once.
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
# One session bus for every test program, so that GTK never starts one of its
# own through the display while other programs do the same.
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --output-on-failure --timeout 600 -j"$jobs"
