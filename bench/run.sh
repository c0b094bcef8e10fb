#!/usr/bin/env bash
# Builds the benchmarks into build-bench (or $BUILD_DIR) and runs one of them;
# each measures against its reference program in the same run.
#   md5     [FILES] [KILOBYTES_PER_FILE] [RUNS]  Md5 of a tree of files against md5sum
#   curl    [MEGABYTES] [RUNS]                   CurlService::Download against curl, over loopback
#   updater [FILES] [BYTES_PER_FILE] [ROUNDS]    installing an update of many files against cp
#   startup [RUNS]                               brelt start-up and memory against a bare WebKitGTK window
#   upload  [FILES] [MEGABYTES] [RUNS]           multiFileUpload against cp, 7za and curl -F, with peak memory
#   updatert [FILES] [KILOBYTES_PER_FILE] [RUNS] the browser's update download against curl, over loopback
#   roundtrip [RUNS] [CALLS]                     page-to-browser messages against bare WebKit user messages
#   roundtrip_cost [CALLS] [brelt|bare]          the web process's own work of that round trip, in one process
#   genversioninfo [FILES] [KILOBYTES_PER_FILE] [RUNS]  brelt genversioninfo against md5sum on every core
#   content [ITEMS] [KILOBYTES] [RUNS]           content download, cold and from the cache, against curl, 7za and cp
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
name=${1:?usage: bash bench/run.sh md5|curl|updater|startup|upload|updatert|roundtrip|roundtrip_cost|genversioninfo|content [ARGUMENTS...]}
shift
target=${name}_bench
[ "$name" = updater ] && target=update_bench
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBRELT_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j4 --target "$target"
[ "$name" = genversioninfo ] && cmake --build "$BUILD_DIR" -j4 --target brelt
program="$BUILD_DIR/bench/$name/$target"
[ "$name" = roundtrip_cost ] && program="$BUILD_DIR/bench/roundtrip/$target"
if [ "$name" = startup ] || [ "$name" = roundtrip ]; then
  # A session bus of its own: GTK would otherwise start one through the display.
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$program" "$@"
fi
exec "$program" "$@"
