#!/usr/bin/env bash
# Builds the benchmarks into build-bench (or $BUILD_DIR) and runs the update one.
# Arguments pass through: [FILES] [BYTES_PER_FILE] [ROUNDS].
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBRELT_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j4 --target update_bench
"$BUILD_DIR/bench/updater/update_bench" "$@"
