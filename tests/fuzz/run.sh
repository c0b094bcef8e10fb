#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz (or $BUILD_DIR) and runs
# one of them on its seed corpus for a while (default 60 s). New inputs that
# reach new code are kept in build-fuzz/corpus/NAME; a finding is written as
# crash-* in the current folder and ends the run with a failure.
#   bash tests/fuzz/run.sh read_json|update_list|contained_name|command_line|user_message_codec [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-fuzz}
name=${1:?usage: bash tests/fuzz/run.sh NAME [SECONDS]}
seconds=${2:-60}
target=${name}_fuzzer
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELT_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" -j4 --target "$target"
corpus="$BUILD_DIR/corpus/$name"
mkdir -p "$corpus"
exec "$BUILD_DIR/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 "$corpus" "$ROOT/tests/fuzz/seeds/$name"
