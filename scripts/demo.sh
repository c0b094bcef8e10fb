#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: brelt's window on the
# demo page, which calls the native functions.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
[ "${SKIP_INSTALL:-0}" = 1 ] || bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh"
exec "$BUILD_DIR/root/brelt/brelt" openweb --localurl=/demo/index.html
