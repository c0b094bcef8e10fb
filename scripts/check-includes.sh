#!/usr/bin/env bash
# Fails when a source file includes from a folder above its own. Folders depend
# in one direction: platform <- engine <- services <- shell, and updater on
# services and platform. Within a layer the processes stay apart: browser/ and
# renderer/ (with engine/webext/, the web process's side) never include each
# other, and the shared folders (common/, ipc/) include neither.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

# The top folders that a file of each top folder may include from.
allowed_folders() {
  case $1 in
    platform) echo "platform" ;;
    engine) echo "platform engine" ;;
    services) echo "platform engine services" ;;
    shell) echo "platform engine services shell" ;;
    updater) echo "platform services updater" ;;
  esac
}

# The process a file belongs to, from its second folder: browser, renderer or
# shared; empty for folders that are not split by process.
process_of() {
  case $1 in
    engine/browser/* | shell/browser/*) echo browser ;;
    engine/renderer/* | engine/webext/* | shell/renderer/*) echo renderer ;;
    engine/common/* | engine/ipc/* | shell/common/*) echo shared ;;
  esac
}

faults=0
while IFS=: read -r file line included; do
  top=${file%%/*}
  included_top=${included%%/*}
  # Includes of the standard library and of packages have no folder of ours.
  case $included_top in platform | engine | services | shell | updater | tests) ;; *) continue ;; esac
  allowed=" $(allowed_folders "$top") "
  if [[ $allowed != *" $included_top "* ]]; then
    echo "$file:$line: includes $included: $top/ may include only from $(allowed_folders "$top" | sed 's/ /\/, /g')/"
    faults=$((faults + 1))
    continue
  fi
  from=$(process_of "$file")
  to=$(process_of "$included")
  if [ -n "$from" ] && [ -n "$to" ] && [ "$to" != shared ] && [ "$from" != "$to" ]; then
    echo "$file:$line: includes $included: $from code may not include $to code"
    faults=$((faults + 1))
  fi
done < <(find platform engine services shell updater -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
           xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
           sed -E 's/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/')

if [ "$faults" -ne 0 ]; then
  echo "check-includes: $faults include(s) against the direction between folders" >&2
  exit 1
fi
