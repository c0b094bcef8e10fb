#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: brelt's window on the
# demo page, whose cards call every native function against a local content
# server. The server (the test server program, on a free loopback port) serves
# a sample site made here at start time with the real 7za: content items of
# each type, the version.list of a newer release of a demo product, and an
# upload address that answers with what it received. brelt runs from a demo
# installation in DEMO_DIR (default build/demo-run) with --tarvserver, --dir
# and --appdata pointing there. Closing the window ends the server too.
# Arguments are passed on to brelt.
#
# Unattended (the end-to-end test): SKIP_INSTALL=1 SKIP_BUILD=1 DEMO_AUTORUN=1:
# the page runs every card by itself and brelt is ended once it reports done.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
DEMO_DIR=${DEMO_DIR:-$BUILD_DIR/demo-run}
# Absolute, since the items are packed from inside a folder of their own.
[[ $DEMO_DIR = /* ]] || DEMO_DIR=$PWD/$DEMO_DIR
AUTORUN=${DEMO_AUTORUN:-0}
[ "${SKIP_INSTALL:-0}" = 1 ] || bash "$ROOT/scripts/install-deps.sh"
[ "${SKIP_BUILD:-0}" = 1 ] || bash "$ROOT/scripts/build.sh"

PROGRAMS=$BUILD_DIR/root/brelt
SERVER_PROGRAM=$BUILD_DIR/tests/support/brelt_test_http_server
INSTALL=$DEMO_DIR/root          # the demo installation: product files and the program folder
SITE=$DEMO_DIR/site             # what the server serves
WORK=$DEMO_DIR/work             # --dir
APPDATA=$DEMO_DIR/data/appdata  # --appdata; the cache folders lie beside it
RELEASE=$SITE/sites/default/files/tarvick/devlatest
TYPES=(room furniture texture sroom)
declare -A EXTENSION=([room]=.sh3d [furniture]=.sh3f [texture]=.png [sroom]=.sh3d)
declare -A LABEL=([room]=Room [furniture]=Chair [texture]=Oak [sroom]=Apartment)
# A picture of 1x1 pixels.
PNG=iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==

json_string() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# The demo folder is the script's own: a folder that holds other things is
# never emptied.
claim_demo_folder() {
  if [ -d "$DEMO_DIR" ] && [ ! -e "$DEMO_DIR/.brelt-demo" ] && [ -n "$(ls -A "$DEMO_DIR")" ]; then
    echo "$DEMO_DIR holds other files; name an empty or new folder in DEMO_DIR" >&2
    exit 1
  fi
  mkdir -p "$DEMO_DIR"
  touch "$DEMO_DIR/.brelt-demo"
}

make_installation() {
  rm -rf "$INSTALL" "$SITE" "$WORK" "$DEMO_DIR/data"
  mkdir -p "$INSTALL/brelt" "$INSTALL/product/models" "$SITE/demo" "$RELEASE/product/models" "$WORK" "$APPDATA"
  cp "$PROGRAMS/brelt" "$PROGRAMS/update" "$PROGRAMS/libbrelt-renderer.so" "$INSTALL/brelt/"
  cp -r "$PROGRAMS/demo" "$PROGRAMS/engine" "$INSTALL/brelt/"
  ln -s "$(readlink -f "$PROGRAMS/7za")" "$INSTALL/brelt/7za"
  ln -s "$(readlink -f "$PROGRAMS/curl")" "$INSTALL/brelt/curl"
  echo "Demo product, release 1" > "$INSTALL/product/readme.txt"
  echo "chair model" > "$INSTALL/product/models/chair.sh3f"
  # The newer release on the server: a changed and a new file.
  echo "Demo product, release 2" > "$RELEASE/product/readme.txt"
  echo "chair model" > "$RELEASE/product/models/chair.sh3f"
  echo "table model" > "$RELEASE/product/models/table.sh3f"
  base64 -d <<< "$PNG" > "$DEMO_DIR/picture.png"
  printf '{\n  "a": {"name": "Living room"},\n  "b": {"name": "Kitchen"},\n  "c": {"name": "Balcony"}\n}\n' \
    > "$WORK/render.json"
  echo "Hello from the demo server." > "$SITE/hello.txt"
  echo '<!DOCTYPE html><title>brelt demo</title><p>Opened by brelt.openLinkOtherBrowser.</p>' > "$SITE/hello.html"
}

# Two items of each type, each a zip archive of its content file and its
# ".json", made with the real 7za; the catalogue tells the page about them.
make_items() {
  local packing=$DEMO_DIR/packing items="" type n uuid content files
  for type in "${TYPES[@]}"; do
    mkdir -p "$SITE/content/$type"
    items+="$(json_string "$type"): ["
    for n in 1 2; do
      uuid=$(cat /proc/sys/kernel/random/uuid)
      rm -rf "$packing" && mkdir -p "$packing"
      content=$uuid${EXTENSION[$type]}
      if [ "$type" = texture ]; then base64 -d <<< "$PNG" > "$packing/$content"
      else echo "${LABEL[$type]} $n model" > "$packing/$content"; fi
      printf '{"uuid": "%s", "name": "%s %s", "type": "%s"}\n' "$uuid" "${LABEL[$type]}" "$n" "$type" \
        > "$packing/$uuid.json"
      (cd "$packing" && 7za a -tzip -bso0 -bsp0 "$SITE/content/$type/$uuid.zip" "$content" "$uuid.json")
      files="[$(json_string "$content"), $(json_string "$uuid.json")]"
      items+="{\"uuid\": \"$uuid\", \"name\": \"${LABEL[$type]} $n\", \"files\": $files}"
      [ $n = 2 ] || items+=", "
    done
    items+="], "
  done
  rm -rf "$packing"
  CATALOGUE_ITEMS="{${items%, }}"
}

write_catalogue() {
  local paths="" type
  for type in "${TYPES[@]}"; do paths+="$(json_string "$type"): $(json_string "/content/$type"), "; done
  cat > "$SITE/demo/catalogue.js" <<EOF
window.demoSite = {
  "dir": $(json_string "$WORK"),
  "appdata": $(json_string "$APPDATA"),
  "picture": $(json_string "$DEMO_DIR/picture.png"),
  "contentPath": {${paths%, }},
  "items": $CATALOGUE_ITEMS
};
EOF
}

# The installed list and the newer release's list, made by brelt itself.
write_version_lists() {
  local brelt=$INSTALL/brelt/brelt
  "$brelt" genversioninfo --dir="$INSTALL" --out="$DEMO_DIR/installed.list" --version=dev \
    --tarvserver="$SERVER" < /dev/null > /dev/null
  mv "$DEMO_DIR/installed.list" "$INSTALL/brelt/version.list"
  "$brelt" genversioninfo --dir="$RELEASE" --out="$DEMO_DIR/release.list" --version=dev \
    --tarvserver="$SERVER" < /dev/null > /dev/null
  mv "$DEMO_DIR/release.list" "$RELEASE/version.list"
}

server_pid=""
brelt_pid=""
stop_all() {
  [ -z "$brelt_pid" ] || kill "$brelt_pid" 2>/dev/null || true
  [ -z "$brelt_pid" ] || wait "$brelt_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT TERM

start_server() {
  rm -f "$DEMO_DIR/server.port" "$DEMO_DIR/server.log"
  "$SERVER_PROGRAM" --folder "$SITE" --port-file "$DEMO_DIR/server.port" --log "$DEMO_DIR/server.log" \
    --describe-posts --lifetime 86400 > /dev/null &
  server_pid=$!
  for _ in $(seq 100); do
    [ -s "$DEMO_DIR/server.port" ] && break
    sleep 0.1
  done
  SERVER=http://127.0.0.1:$(cat "$DEMO_DIR/server.port")
}

claim_demo_folder
make_installation
make_items
write_catalogue
start_server
write_version_lists
echo "demo server: $SERVER (serving $SITE)"
echo "brelt: $INSTALL/brelt/brelt with --dir=$WORK --appdata=$APPDATA"

page=/demo/index.html?server=$SERVER
[ "$AUTORUN" = 1 ] && page+="&auto=1"
"$INSTALL/brelt/brelt" openweb "--localurl=$page" "--tarvserver=$SERVER" "--dir=$WORK" "--appdata=$APPDATA" "$@" &
brelt_pid=$!
if [ "$AUTORUN" = 1 ]; then
  # The page reports /demo-done when every card has run.
  for _ in $(seq 1800); do
    grep -q '"path":"/demo-done"' "$DEMO_DIR/server.log" 2>/dev/null && break
    kill -0 "$brelt_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$brelt_pid" 2>/dev/null || true
fi
wait "$brelt_pid" || true
brelt_pid=""
