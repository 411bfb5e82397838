#!/usr/bin/env bash
# The Debian packages as a user gets them; run by ctest (CMakeLists.txt here).
#   build     makes the packages with CPack from this build and unpacks them
#             into a temporary root
#   contents  the file lists and the declared dependencies
#   metadata  menu entry, icons, software-centre description, manual pages
#   run       the unpacked home server and program, on loopback
# Everything it makes stays in TESSARO_PACKAGE_WORK.
set -euo pipefail
: "${TESSARO_BINARY_DIR:?}" "${TESSARO_SOURCE_DIR:?}" "${TESSARO_PACKAGE_WORK:?}"
WORK=$TESSARO_PACKAGE_WORK
DEBS=$WORK/deb
ROOT=$WORK/root
APP_ID=example.korvane.Tessaro

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The one package file of that name.
deb_of() {
  local found=("$DEBS/$1"_*_"$(dpkg --print-architecture)".deb)
  if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
    fail "not one $1 package in $DEBS"
  fi
  echo "${found[0]}"
}

# Files (no folders) of a package, sorted.
files_of() {
  dpkg-deb --fsys-tarfile "$(deb_of "$1")" | tar -t | grep -v '/$' | sort
}

# Package names in a control field, without versions, sorted.
names_in() {
  dpkg-deb -f "$(deb_of "$1")" "$2" | tr ',' '\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | grep -v '^$' | sort
}

same() {
  local what=$1 expected=$2 got=$3
  if [ "$expected" != "$got" ]; then
    echo "$what differs (- expected, + got):" >&2
    diff <(echo "$expected") <(echo "$got") >&2 || true
    fail "$what"
  fi
}

check_build() {
  rm -rf "$WORK"
  mkdir -p "$DEBS" "$ROOT"
  if ! "${TESSARO_CPACK:-cpack}" -G DEB --config "$TESSARO_BINARY_DIR/CPackConfig.cmake" -B "$DEBS" \
    >"$WORK/cpack.log" 2>&1; then
    cat "$WORK/cpack.log" >&2
    fail "cpack"
  fi
  local package
  for package in tessaro tessaro-homeserver; do
    dpkg-deb -x "$(deb_of "$package")" "$ROOT"
    ls -l "$(deb_of "$package")"
  done
}

check_contents() {
  same "files of tessaro" "./usr/bin/tessaro
./usr/share/applications/example.korvane.Tessaro.desktop
./usr/share/doc/tessaro/changelog.gz
./usr/share/doc/tessaro/copyright
./usr/share/icons/hicolor/128x128/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/16x16/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/22x22/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/24x24/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/256x256/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/32x32/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/48x48/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/64x64/apps/example.korvane.Tessaro.png
./usr/share/icons/hicolor/scalable/apps/example.korvane.Tessaro.svg
./usr/share/man/man1/tessaro.1.gz
./usr/share/metainfo/example.korvane.Tessaro.metainfo.xml" "$(files_of tessaro)"
  same "files of tessaro-homeserver" "./usr/bin/tessaro-homeserver
./usr/share/doc/tessaro-homeserver/changelog.gz
./usr/share/doc/tessaro-homeserver/copyright
./usr/share/man/man1/tessaro-homeserver.1.gz" "$(files_of tessaro-homeserver)"

  # The libraries the programs link, and what they load at run time: Qt's
  # Firebird driver and the embedded engine, and for Tessaro Qt's Dutch texts.
  same "Depends of tessaro" "firebird3.0-server-core
libc6
libgcc-s1
libqt6core6
libqt6gui6
libqt6network6
libqt6sql6
libqt6sql6-ibase
libqt6widgets6
libstdc++6
qt6-translations-l10n" "$(names_in tessaro Depends)"
  same "Depends of tessaro-homeserver" "firebird3.0-server-core
libc6
libgcc-s1
libqt6core6
libqt6httpserver6
libqt6network6
libqt6sql6
libqt6sql6-ibase
libstdc++6" "$(names_in tessaro-homeserver Depends)"

  # Nothing names the tree it was built in: the installed programs find
  # their files where they are installed.
  local tree
  for tree in "$TESSARO_BINARY_DIR" "$TESSARO_SOURCE_DIR"; do
    if grep -rlF "$tree/" "$ROOT" >&2; then
      fail "the files above name $tree"
    fi
  done
}

check_metadata() {
  local desktop=$ROOT/usr/share/applications/$APP_ID.desktop
  local metainfo=$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  # desktop-file-validate passes hints with status 0; none are expected.
  [ -z "$(desktop-file-validate "$desktop")" ] || fail "desktop-file-validate has remarks"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  # The description with the menu entry and icons it names.
  appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"

  same "menu entry" "Name=Tessaro
Comment=Keep the access codes of the keypads of a home-automation installation
Comment[nl]=Beheer de toegangscodes van de codeklavieren van een domotica-installatie
Exec=tessaro
Icon=example.korvane.Tessaro
Categories=Utility;" "$(grep -E '^(Name|Comment|Comment\[nl\]|Exec|Icon|Categories)=' "$desktop")"
  [ -x "$ROOT/usr/bin/tessaro" ] || fail "the menu entry's program is not in the package"

  # The menu shows the window's own icon.
  cmp "$ROOT/usr/share/icons/hicolor/64x64/apps/$APP_ID.png" "$TESSARO_SOURCE_DIR/ui/resources/app-icon.png" ||
    fail "the 64-pixel menu icon is not the window's icon (packaging/icons/make_icons.py draws it)"

  # Manual pages that man reads without a warning.
  local page warnings
  for page in tessaro tessaro-homeserver; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$ROOT/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
  done
}

check_run() {
  local tmp=$WORK/run
  rm -rf "$tmp"
  mkdir -p "$tmp"
  trap stop_started EXIT

  local help
  help=$("$ROOT/usr/bin/tessaro-homeserver" --help) || fail "tessaro-homeserver --help"
  [[ "$help" == "usage: tessaro-homeserver --db FILE "* ]] || fail "tessaro-homeserver --help: $help"
  # The manual page describes every option of the usage.
  local page option
  page=$(zcat "$ROOT/usr/share/man/man1/tessaro-homeserver.1.gz" | sed 's/\\-/-/g')
  while read -r option; do
    grep -qF -- "$option" <<<"$page" || fail "the manual page of tessaro-homeserver lacks $option"
  done < <(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u)

  # A home of its own: settings, documents, the engine's and the session's
  # folders. Every outside host points at this machine.
  export HOME=$tmp/home TMPDIR=$tmp/tmp XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/home/.config
  mkdir -p "$HOME/Documents/Korvane" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf 'XDG_DOCUMENTS_DIR="%s"\n' "$HOME/Documents" >"$XDG_CONFIG_HOME/user-dirs.dirs"
  local key
  for key in MAKERWEBHOST DATASHEETHOST IPLOOKUPHOST PROBESITE ANYDESKDOWNLOADHOST CLOUDSERVERHOST \
    DISCOVERYBROADCASTADDRESS; do
    export "TESSARO_$key=127.0.0.1"
  done

  local log=$tmp/homeserver.log
  "$ROOT/usr/bin/tessaro-homeserver" --db "$tmp/project.fdb" --demo --no-bus-traffic \
    --tcp-port 0 --http-port 0 --bus-port 0 --discovery-port 0 >"$log" 2>&1 &
  SERVER_PID=$!
  wait_for "the home server's ready" 60 "$SERVER_PID" grep -q '^ready' "$log"
  port_of() { sed -n "s/^listening $1 127\.0\.0\.1:\([0-9]*\)$/\1/p" "$log"; }
  export TESSARO_DISCOVERYPORT
  TESSARO_DISCOVERYPORT=$(port_of discovery)
  printf '[Path]\nServerIP=127.0.0.1\nServerTCP=%s\nServerHTTP=%s\n' "$(port_of tcp)" "$(port_of http)" \
    >"$HOME/Documents/Korvane/Tessaro.ini"

  QT_QPA_PLATFORM=offscreen "$ROOT/usr/bin/tessaro" >"$tmp/tessaro.log" 2>&1 &
  PROGRAM_PID=$!
  # The project is open once the window has read the modules and codes and
  # joined the bus.
  wait_for "the program on the bus" 90 "$PROGRAM_PID" grep -qE ' connected \(1 on the bus\)$' "$log"
  grep -qE 'getData .*ok' "$log" || fail "the program read no data"
  ls "$HOME/Documents/DMKV/LoglistTessaro"*.txt >/dev/null 2>&1 || fail "no log list in the program's documents"
  echo "the unpacked program opened the project of the unpacked home server"
}

# The processes check_run started, the program first.
SERVER_PID=""
PROGRAM_PID=""
stop_started() {
  local pid
  for pid in $PROGRAM_PID $SERVER_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# wait_for WHAT SECONDS PID COMMAND...: until COMMAND succeeds, while PID runs.
wait_for() {
  local what=$1 seconds=$2 pid=$3
  shift 3
  local step
  for ((step = 0; step < seconds * 10; ++step)); do
    "$@" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      tail -n 40 "$WORK"/run/*.log >&2 || true
      fail "$what: the process ended"
    fi
    sleep 0.1
  done
  tail -n 40 "$WORK"/run/*.log >&2 || true
  fail "$what: not within $seconds s"
}

case "${1:-}" in
build | contents | metadata | run) "check_$1" ;;
*) fail "usage: $0 build|contents|metadata|run" ;;
esac
