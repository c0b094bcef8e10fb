#!/usr/bin/env bash
# Builds the benchmarks into build-bench (or $BUILD_DIR) and runs the start-up
# one on a virtual display. Argument: [RUNS].
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBRELT_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j4 --target startup_bench brelt
# A session bus of its own: GTK would otherwise start one through the display.
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$BUILD_DIR/bench/startup/startup_bench" "$@"
