#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root), builds Tessaro and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/install-packages.sh
tessaro_install_packages

BUILD_DIR="${TESSARO_BUILD_DIR:-build}"
WERROR=OFF
[ -n "${CI:-}" ] && WERROR=ON
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARO_WERROR="$WERROR" -DTESSARO_BUILD_BENCH=ON ${TESSARO_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 600 ${TESSARO_CTEST_ARGS:-}
