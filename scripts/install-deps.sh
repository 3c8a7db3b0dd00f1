#!/usr/bin/env bash
# Installs from Debian everything the build, the tests and the local Firebird servers need.
# Idempotent: packages already present are left alone. Runs as root or through sudo.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev zlib1g-dev
  firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
  debootstrap
  fonts-liberation2 fontconfig
  xvfb xauth x11-xserver-utils xdotool
  iproute2 procps
  libacl1-dev acl
  dpkg-dev file desktop-file-utils dbus polkitd pkexec lintian
)
if [ "${QOR_WITH_FUZZ:-}" = 1 ]; then
  packages+=(clang libclang-rt-dev)
fi
if [ "${QOR_WITH_BENCH:-}" = 1 ]; then
  packages+=(libsoci-dev libsoci-firebird4.0 clang)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  # Without a preseeded password the Firebird package writes a random administrator
  # password to /etc/firebird/3.0/SYSDBA.password; the README tells the operator so.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
