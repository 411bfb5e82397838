#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root), builds Tessaro and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-qpa-plugins
  libqt6sql6-ibase firebird3.0-server-core libfbclient2 firebird-dev
  qt6-websockets-dev libxkbcommon-dev libgl-dev libbenchmark-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="${TESSARO_BUILD_DIR:-build}"
WERROR=OFF
[ -n "${CI:-}" ] && WERROR=ON
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARO_WERROR="$WERROR" -DTESSARO_BUILD_BENCH=ON ${TESSARO_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 300 ${TESSARO_CTEST_ARGS:-}
