# Shared by the scripts: the way to root, the local servers' addresses and pid files, the
# administrator's login, and the preparation of run.sh and test.sh (install, start the
# server, configure and build).
# shellcheck shell=bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)

# The local Firebird server as fb-start.sh starts it and fb-stop.sh stops it.
fb_port=3050
fb_run_dir=/run/firebird3.0
fb_pidfile=$fb_run_dir/firebird.pid

# The second test server, Debian 13's Firebird 4, as fb4-server.sh prepares, starts and stops
# it: its root folder lives outside every clone, so later runs and CI reuse it.
fb4_root=/var/lib/qorsetup-test/trixie-fb4
fb4_port=3054
fb4_pidfile=/run/qorsetup-fb4.pid

# as_root COMMAND...: runs COMMAND as root, through sudo for an ordinary user. sudo asks for
# a password only on a terminal: under a test runner it fails at once instead of waiting.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif [ -t 0 ]; then
    sudo "$@"
  else
    sudo -n "$@"
  fi
}

# prepare [TARGET...]: install, start the server, configure, build (everything by default)
# in build/, the tested build (asserts on).
prepare() { prepare_preset default "$@"; }

# prepare_preset PRESET [TARGET...]: the same for another configure preset (package: the
# package's own build in build-package/, without asserts and tests).
prepare_preset() {
  local preset=$1
  shift
  "$here/install-deps.sh"
  "$here/fb-start.sh"
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  # Presets are read from the working folder.
  (cd "$top" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}")
}

# isc_password FILE: the one value ISC_PASSWORD of a Firebird package's root-only password
# file (shell syntax), read, never run.
isc_password() {
  as_root sed -n 's/^ISC_PASSWORD=//p' "$1" |
    sed -e 's/^"\(.*\)"$/\1/' -e "s/^'\(.*\)'\$/\1/" | tail -n 1
}

# The administrator password the Firebird 3 package set.
admin_password() { isc_password /etc/firebird/3.0/SYSDBA.password; }

# The administrator password the Firebird 4 package set inside its root folder.
fb4_admin_password() { isc_password "$fb4_root/etc/firebird/4.0/SYSDBA.password"; }

# export_admin_login: the administrator's login as QOR_FB_USER/QOR_FB_PASSWORD, which the
# tests read (SYSDBA and the package's password unless already set). Only ever in the
# environment: a command line is readable by every local user.
export_admin_login() {
  export QOR_FB_USER=${QOR_FB_USER:-SYSDBA}
  if [ -z "${QOR_FB_PASSWORD:-}" ]; then
    QOR_FB_PASSWORD=$(admin_password)
  fi
  export QOR_FB_PASSWORD
}
