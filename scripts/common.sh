# Shared by run.sh and test.sh: install, start the server, configure and build.
# shellcheck shell=bash
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# prepare [TARGET...]: install, start the server, configure, build (everything by default).
prepare() {
  "$here/install-deps.sh"
  "$here/fb-start.sh"
  cmake --preset default -S "$top" >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$top/build" -j "$(nproc)" "${targets[@]}"
}

# The administrator password the Firebird package set: the one value ISC_PASSWORD of its
# root-only file (shell syntax), read, never run.
admin_password() {
  as_root sed -n 's/^ISC_PASSWORD=//p' /etc/firebird/3.0/SYSDBA.password |
    sed -e 's/^"\(.*\)"$/\1/' -e "s/^'\(.*\)'\$/\1/" | tail -n 1
}
