#!/usr/bin/env bash
# Fails when a name in the project's sources, tests or benchmarks breaks the
# naming style (.clang-tidy at the root: clang-tidy's identifier-naming check).
# With --fix it renames every such name, declaration and uses, in place.
#   bash scripts/check-naming.sh [--fix]
# The compile database comes from a clang configuration of its own
# ($NAMING_BUILD_DIR, default build-naming/, configured, never built) with the
# fuzz targets and the benchmarks turned on, so that every file is seen.
# NAMING_JOBS sets how many files are checked at a time (default: every core).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${NAMING_BUILD_DIR:-$ROOT/build-naming}
JOBS=${NAMING_JOBS:-$(nproc)}
case ${1:-} in
  "") fix=() ;;
  --fix) fix=(--fix) ;;
  *) echo "usage: bash scripts/check-naming.sh [--fix]" >&2; exit 2 ;;
esac

for tool in clang clang++ run-clang-tidy clang-tidy clang-apply-replacements; do
  command -v "$tool" >/dev/null || {
    echo "check-naming: $tool is missing (Debian: apt-get install clang clang-tidy clang-tools python3-yaml)" >&2
    exit 2
  }
done

# Configuring again is quick and picks up files added since the last run.
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELT_FUZZ=ON -DBRELT_BENCH=ON >/dev/null

folders='(bench|engine|platform|services|shell|tests|updater)'
log="$BUILD_DIR/check-naming.log"
fixes="$BUILD_DIR/naming-fixes"
rm -rf "$fixes" && mkdir -p "$fixes"
export_fixes=()
[ ${#fix[@]} -eq 0 ] || export_fixes=(-export-fixes "$fixes/fixes.yaml")
status=0
run-clang-tidy -quiet -p "$BUILD_DIR" -j "$JOBS" "${export_fixes[@]}" -header-filter="^$ROOT/$folders/" \
  "^$ROOT/$folders/" >"$log" 2>&1 || status=$?

# clang-tidy 14 also "renames" the capture default of a lambda that uses a
# renamed variable ([&] becomes [name], which no longer compiles): apply only
# the replacements that replace a name.
if [ ${#fix[@]} -ne 0 ]; then
  python3 - "$fixes/fixes.yaml" <<'PY'
import re, sys, yaml
path = sys.argv[1]
fixes = yaml.safe_load(open(path))
contents = {}
def replaces_a_name(r):
    if r['FilePath'] not in contents:
        contents[r['FilePath']] = open(r['FilePath'], 'rb').read()
    old = contents[r['FilePath']][r['Offset']:r['Offset'] + r['Length']]
    return re.fullmatch(rb'[A-Za-z_][A-Za-z0-9_]*', old) is not None
for diagnostic in fixes.get('Diagnostics') or []:
    message = diagnostic['DiagnosticMessage']
    message['Replacements'] = [r for r in message.get('Replacements') or [] if replaces_a_name(r)]
yaml.safe_dump(fixes, open(path, 'w'))
PY
  clang-apply-replacements "$fixes"
fi

# A header's names are reported once for every file that includes it: show
# each finding once, without colours, relative to the root.
findings=$(sed -e 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/[^:]+:[0-9]+:[0-9]+: (error|warning):' |
  sed -e "s|^$ROOT/||" -e 's/ \[readability-identifier-naming.*\]$//' | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "check-naming: $(echo "$findings" | wc -l) name(s) against the style in .clang-tidy (log: $log)" >&2
fi
if [ ${#fix[@]} -ne 0 ]; then
  [ "$status" -eq 0 ] || echo "check-naming: renamed what the check can rename; run it again to see what is left" >&2
  exit 0
fi
if [ "$status" -ne 0 ] && [ -z "$findings" ]; then
  echo "check-naming: clang-tidy failed (log: $log)" >&2
fi
exit "$status"
