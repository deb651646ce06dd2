#!/usr/bin/env bash
# Installs, from Debian's packages, everything that building, running and
# testing Tarnwick needs. Safe to run again; it only adds what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev qtkeychain-qt6-dev
  zip unzip
  libcpp-httplib-dev libssl-dev
  python3 python3-aiosmtpd python3-pyftpdlib python3-openssl vsftpd openssl lftp
  curl iputils-ping fonts-dejavu-core xdg-utils
  clang libclang-rt-14-dev
)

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
