#!/usr/bin/env bash
# Builds the Debian packages of Tessaro: tessaro (the program) and
# tessaro-homeserver (the reference home server), in a build folder of their
# own without tests, build-package/ unless TESSARO_PACKAGE_BUILD_DIR says
# otherwise. Install one with: sudo apt-get install ./build-package/tessaro_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/install-packages.sh
tessaro_install_packages

BUILD_DIR="${TESSARO_PACKAGE_BUILD_DIR:-build-package}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_BUILD_TESTS=OFF \
  -DTESSARO_BUILD_BENCH=OFF ${TESSARO_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target package
ls -l "$BUILD_DIR"/*.deb
