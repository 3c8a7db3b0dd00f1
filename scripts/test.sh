#!/usr/bin/env bash
# Installs what is missing, builds, starts the local Firebird server and runs the whole test
# suite (unit tests and the tests against the real server; window tests under Xvfb).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
prepare

export_admin_login

# The second real server: Firebird 4 of Debian 13 in a root folder of its own (built once per
# machine), on 127.0.0.1:3054, for the tests of a server over the network.
"$here/fb4-server.sh" prepare
"$here/fb4-server.sh" start
QOR_FB4_PASSWORD=$(fb4_admin_password)
export QOR_FB4_PASSWORD

cd "$top/build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j 2 "$@" </dev/null

# The package test installs and removes the package on this machine, and the fuzz targets
# run a minute each: in CI, or when asked.
if [ "${CI:-}" = true ] || [ "${QOR_TEST_PACKAGE:-}" = 1 ]; then
  "$here/test-package.sh"
fi
if [ "${CI:-}" = true ] || [ "${QOR_TEST_FUZZ:-}" = 1 ]; then
  "$here/fuzz.sh" 60
fi
