# Installs the Debian packages that building, testing and running Tessaro
# need, only those that are missing. Sourced by run.sh and test.sh.

TESSARO_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-qpa-plugins qt6-translations-l10n
  libqt6sql6-ibase firebird3.0-server-core libfbclient2 firebird-dev
  qt6-websockets-dev libxkbcommon-dev libgl-dev libbenchmark-dev
  fonts-dejavu-core
  desktop-file-utils appstream man-db file
)

tessaro_install_packages() {
  local missing=() p
  for p in "${TESSARO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}
