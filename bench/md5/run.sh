#!/usr/bin/env bash
# Builds the benchmarks into build-bench (or $BUILD_DIR) and runs the MD5 one.
# Arguments pass through: [FILES] [KILOBYTES_PER_FILE] [RUNS].
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBRELT_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j4 --target md5_bench
"$BUILD_DIR/bench/md5/md5_bench" "$@"
