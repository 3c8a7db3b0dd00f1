#!/usr/bin/env bash
# The package test: builds the Debian package and has lintian check it, installs it with
# apt-get, checks what it lays out and declares, its menu entry, polkit action and launcher
# (the display grant against a display of an ordinary user), runs the installed program
# without a window against the local Firebird server, removes and purges the package and
# checks that the database and database.ini stay. Runs as root on a machine without the
# package, and puts the machine back as it found it: the program folder goes, and the server
# user QOR goes only when this test created it. The parts live in package-test/.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
. "$here/package-test/lib.sh"
. "$here/package-test/install.sh"
. "$here/package-test/checks.sh"
. "$here/package-test/launcher.sh"
. "$here/package-test/runs.sh"
. "$here/package-test/removal.sh"

[ "$(id -u)" -eq 0 ] || fail "Der Pakettest installiert und entfernt ein Paket: nur als root."
[ "$(package_state)" = not-installed ] ||
  fail "Das Paket qorsetup ist hier schon installiert (Zustand $(package_state)); der Test braucht eine Maschine ohne."
[ ! -e "$dir" ] || fail "$dir gibt es schon; der Test räumt den Ordner am Ende ab und beginnt darum nur ohne ihn."

# The administrator's login, for the program and the user checks, from the environment only.
export_admin_login
export ISC_USER=$QOR_FB_USER ISC_PASSWORD=$QOR_FB_PASSWORD

work=$(mktemp -d)
finish() {
  local rc=$?
  set +e
  undo_all
  if [ "$rc" -eq 0 ]; then echo "== Pakettest: bestanden"; fi
  exit "$rc"
}
trap finish EXIT
undo_push 'rm -rf "$work"'

"$here/fb-start.sh"
if qor_user_exists; then qor_existed=yes; else qor_existed=no; fi
undo_push '[ "$qor_existed" = yes ] || ! (qor_user_exists) ||
  fbsvcmgr localhost:service_mgr action_delete_user sec_username "$app_user" ||
  echo "Pakettest: Der Serverbenutzer $app_user ließ sich nicht wieder löschen." >&2'

build_package
check_lintian
undo_push '[ "$(package_state)" = not-installed ] ||
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qorsetup >/dev/null 2>&1
  dpkg-statoverride --remove "$dir/db" >/dev/null 2>&1
  rm -rf "$dir"'
install_package
check_program_folder
check_hardening
check_trigger
check_menu_entry
start_polkit
check_polkit_action
check_launcher_without_window
check_display_grant
runs_without_window
remove_and_purge
