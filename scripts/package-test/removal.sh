# The package test: remove and purge the package; the database and database.ini stay.
# shellcheck shell=bash

# data_stays WHEN: database.ini and the database are as the runs left them.
data_stays() {
  cmp -s "$ini" "$work/database.ini" || fail "$ini ist nach $1 nicht mehr, wie es war."
  sha256sum -c --quiet "$work/database.sum" || fail "$database ist nach $1 weg oder verändert."
}

remove_and_purge() {
  step "Paket entfernen: Datenbank und database.ini bleiben"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq qorsetup >"$work/apt.log" 2>&1 ||
    fail_with "$work/apt.log" "apt-get remove qorsetup scheitert."
  data_stays "apt-get remove"
  local f
  for f in "$exe" "$dir/db/emtpy.gdb" "$dir/db/emtpy.fbk" "$dir/db/schlagworte.gdb" "$dir/db/schlagworte.fbk" "$launcher" "$entry" "$policy" "$icon"; do
    [ ! -e "$f" ] || fail "$f ist nach apt-get remove noch da."
  done
  [ "$(stat -c '%U:%G %a' "$dir/db")" = "root:firebird 2775" ] ||
    fail "Der Datenbankordner hat nach apt-get remove $(stat -c '%U:%G %a' "$dir/db") statt root:firebird 2775."
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qorsetup >"$work/apt.log" 2>&1 ||
    fail_with "$work/apt.log" "apt-get purge qorsetup scheitert."
  data_stays "apt-get purge"
  [ "$(package_state)" = not-installed ] || fail "qorsetup ist nach apt-get purge im Zustand $(package_state)."
  ! dpkg-statoverride --list "$dir/db" >/dev/null || fail "Die Besitzer-Vorgabe für $dir/db bleibt nach apt-get purge."
}
