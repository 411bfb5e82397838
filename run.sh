#!/usr/bin/env bash
# Builds Tessaro and runs it against the reference home server with a demo
# project. Everything the demo writes (project database, settings, log lists)
# stays in one folder of its own, build/demo unless TESSARO_DEMO_DIR says
# otherwise; the user's own settings and documents are never touched.
# Closing the window stops the home server.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-packages.sh
tessaro_install_packages

BUILD_DIR="${TESSARO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TESSARO_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target tessaro tessaro-homeserver

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found. Run it in a desktop session (or set DISPLAY, e.g. under xvfb-run)." >&2
  exit 2
fi

DEMO="$(realpath -m "${TESSARO_DEMO_DIR:-$BUILD_DIR/demo}")"
mkdir -p "$DEMO/server" "$DEMO/config" "$DEMO/Documents" "$DEMO/firebird/lock" "$DEMO/firebird/tmp"
chmod 700 "$DEMO/firebird/lock" "$DEMO/firebird/tmp"

# The demo's own embedded database engine state and documents folder.
export FIREBIRD_LOCK="$DEMO/firebird/lock" FIREBIRD_TMP="$DEMO/firebird/tmp"
export XDG_CONFIG_HOME="$DEMO/config"
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$DEMO/Documents" > "$DEMO/config/user-dirs.dirs"

# The home server on loopback ports of the system's choice; it reports them.
SERVER_LOG="$DEMO/server/homeserver.log"
"$BUILD_DIR/homeserver/tessaro-homeserver" --db "$DEMO/server/demo.fdb" --demo \
  --tcp-port 0 --http-port 0 --bus-port 0 --discovery-port 0 > "$SERVER_LOG" 2>&1 &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 200); do
  grep -q '^ready' "$SERVER_LOG" && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$SERVER_LOG" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready' "$SERVER_LOG" || { echo "run.sh: the home server did not start" >&2; cat "$SERVER_LOG" >&2; exit 1; }
port_of() { sed -n "s/^listening $1 127\.0\.0\.1:\([0-9]*\)$/\1/p" "$SERVER_LOG" | head -n 1; }
TCP_PORT=$(port_of tcp)
HTTP_PORT=$(port_of http)
DISCOVERY_PORT=$(port_of discovery)

# Tessaro opens on the demo server.
SETTINGS="$DEMO/Documents/Korvane/Tessaro.ini"
mkdir -p "$(dirname "$SETTINGS")"
if [ ! -f "$SETTINGS" ]; then
  printf '[Path]\nServerIP=127.0.0.1\n' > "$SETTINGS"
fi
sed -i -e "s/^ServerIP=.*/ServerIP=127.0.0.1/" "$SETTINGS"
if grep -q '^ServerTCP=' "$SETTINGS"; then
  sed -i -e "s/^ServerTCP=.*/ServerTCP=$TCP_PORT/" -e "s/^ServerHTTP=.*/ServerHTTP=$HTTP_PORT/" "$SETTINGS"
else
  sed -i -e "/^\[Path\]/a ServerTCP=$TCP_PORT\nServerHTTP=$HTTP_PORT" "$SETTINGS"
fi

# Every outside host the program knows points at this machine: the demo talks
# to nothing but the home server on loopback.
for key in MAKERWEBHOST DATASHEETHOST IPLOOKUPHOST PROBESITE ANYDESKDOWNLOADHOST CLOUDSERVERHOST \
           DISCOVERYBROADCASTADDRESS; do
  export "TESSARO_$key=127.0.0.1"
done
export TESSARO_DISCOVERYPORT="$DISCOVERY_PORT"

echo "Tessaro on the demo project (home server on 127.0.0.1:$TCP_PORT, files in $DEMO)"
set +e
"$BUILD_DIR/app/tessaro"
status=$?
set -e
exit $status
