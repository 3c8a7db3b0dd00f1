#!/usr/bin/env bash
# Installs what is missing, builds, makes sure the local Firebird server runs and opens the
# setup window.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kein Bildschirm (DISPLAY) gesetzt: das Setup-Fenster braucht eine grafische Sitzung." >&2
  exit 1
fi
prepare qorsetup
echo
echo "Das Administratorpasswort des Firebird-Servers steht in /etc/firebird/3.0/SYSDBA.password"
echo "(nur für root lesbar: sudo cat /etc/firebird/3.0/SYSDBA.password), der Name ist SYSDBA."
echo
exec "$top/build/bin/qorsetup"
