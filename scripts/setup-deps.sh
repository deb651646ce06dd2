#!/usr/bin/env bash
# Installs, from Debian's packages, what building and running Tarnwick
# needs; with "test", also the test peers and the fuzzing compiler. Safe to
# run again; it only adds what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev qtkeychain-qt6-dev
  libssl-dev fonts-dejavu-core xdg-utils
)
if [ "${1:-}" = "test" ]; then
  PACKAGES+=(
    zip unzip libcpp-httplib-dev libxml2-utils
    python3 python3-aiosmtpd python3-pyftpdlib python3-openssl vsftpd openssl lftp
    curl iputils-ping
    clang libclang-rt-14-dev
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
