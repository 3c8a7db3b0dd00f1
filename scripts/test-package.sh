#!/usr/bin/env bash
# The package test: builds the Debian package, installs it with apt-get, checks what it lays
# out and declares, its menu entry and polkit action, runs the installed program without a
# window against the local Firebird server, removes and purges the package and checks that
# the database and database.ini stay. Runs as root on a machine without the package, and puts
# the machine back as it found it: the program folder goes, and the server user QOR goes only
# when this test created it.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dir=/opt/qorsetup
exe=$dir/qorsetup
ini=$dir/database.ini
database=$dir/db/qor.gdb
action=de.qor.qorsetup
entry=/usr/share/applications/qorsetup.desktop
policy=/usr/share/polkit-1/actions/$action.policy
icon=/usr/share/icons/hicolor/scalable/apps/qorsetup.svg
build=$top/build

fail() {
  echo "Pakettest FEHLGESCHLAGEN: $*" >&2
  exit 1
}
step() { echo "== Pakettest: $*"; }

# Shows a command's captured output when a check on it fails.
fail_with() {
  local file=$1
  shift
  echo "--- Ausgabe:" >&2
  cat "$file" >&2 || true
  fail "$@"
}

package_state() { dpkg-query -W -f='${db:Status-Status}' qorsetup 2>/dev/null || echo not-installed; }

[ "$(id -u)" -eq 0 ] || fail "Der Pakettest installiert und entfernt ein Paket: nur als root."
[ "$(package_state)" = not-installed ] ||
  fail "Das Paket qorsetup ist hier schon installiert (Zustand $(package_state)); der Test braucht eine Maschine ohne."
[ ! -e "$dir" ] || fail "$dir gibt es schon; der Test räumt den Ordner am Ende ab und beginnt darum nur ohne ihn."

# The administrator login, for the program and the user checks, from the environment only:
# never on a command line, where every local user could read it.
export ISC_USER=${QOR_FB_USER:-SYSDBA}
if [ -n "${QOR_FB_PASSWORD:-}" ]; then
  ISC_PASSWORD=$QOR_FB_PASSWORD
else
  ISC_PASSWORD=$(admin_password)
fi
export ISC_PASSWORD

# Whether the server knows the user QOR (fbsvcmgr logs in with ISC_USER/ISC_PASSWORD).
qor_user_exists() {
  local out
  out=$(fbsvcmgr localhost:service_mgr action_display_user sec_username QOR 2>&1) ||
    fail "Die Benutzerliste des Servers ist nicht lesbar: $out"
  grep -q '^QOR ' <<<"$out"
}

work=$(mktemp -d)
served=
bus_pid=
polkit_pid=
qor_existed=unknown

stop_bus() {
  if [ -n "$polkit_pid" ]; then
    kill "$polkit_pid" 2>/dev/null || true
    wait "$polkit_pid" 2>/dev/null || true
    polkit_pid=
  fi
  if [ -n "$bus_pid" ]; then
    kill "$bus_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$bus_pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f /run/dbus/pid /run/dbus/system_bus_socket
    bus_pid=
  fi
}

# Drops the database the server placed, through the server.
drop_served() {
  local out
  [ -n "$served" ] && [ -e "$served" ] || return 0
  out=$(printf 'DROP DATABASE;\n' | isql-fb -q -bail "localhost:$served" 2>&1) ||
    fail "Die Datenbank $served lässt sich nicht löschen: $out"
  [ ! -e "$served" ] || fail "$served ist nach DROP DATABASE noch da."
}

cleanup() {
  local rc=$?
  set +e
  (drop_served)
  stop_bus
  if [ "$(package_state)" != not-installed ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qorsetup >/dev/null 2>&1
  fi
  dpkg-statoverride --remove "$dir/db" >/dev/null 2>&1
  rm -rf "$dir"
  if [ "$qor_existed" = no ] && (qor_user_exists); then
    fbsvcmgr localhost:service_mgr action_delete_user sec_username QOR ||
      echo "Pakettest: Der Serverbenutzer QOR ließ sich nicht wieder löschen." >&2
  fi
  rm -rf "$work"
  if [ "$rc" -eq 0 ]; then echo "== Pakettest: bestanden"; fi
  exit "$rc"
}
trap cleanup EXIT

"$here/fb-start.sh"
if qor_user_exists; then qor_existed=yes; else qor_existed=no; fi

step "Paket bauen"
rm -f "$build"/qorsetup_*.deb
prepare package
debs=("$build"/qorsetup_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "Der Bau hat nicht genau ein qorsetup_*_amd64.deb in build/ geschrieben."
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "qorsetup_${version}_amd64.deb" ] || fail "Der Paketname $(basename "$deb") passt nicht zur Version $version."

# What dpkg-shlibdeps cannot see: the client library, opened at run time.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for need in libfbclient2 libqt6widgets6 libqt6core6; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends nennt $need nicht: $depends"
done
grep -Eq "(^|, )firebird3.0-server( |,|$)" <<<"$recommends" || fail "Recommends nennt firebird3.0-server nicht: $recommends"

step "Paket installieren"
(cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")") >"$work/apt.log" 2>&1 ||
  fail_with "$work/apt.log" "apt-get install ./$(basename "$deb") scheitert."
[ "$(package_state)" = installed ] || fail "qorsetup ist nach apt-get install nicht installiert."

step "Programmordner prüfen"
# The folder holds the program and the template with its backup, nothing else (database.ini
# comes with the first run); the package holds the same under /opt.
expected=$(printf '%s\n' "$dir" "$dir/db" "$dir/db/emtpy.fbk" "$dir/db/emtpy.gdb" "$dir/db/schlagworte.fbk" \
  "$dir/db/schlagworte.gdb" "$dir/qorsetup")
[ "$(find "$dir" | sort)" = "$expected" ] || fail "$dir enthält nicht genau Programm und Vorlage: $(find "$dir" | sort | tr '\n' ' ')"
[ "$(dpkg -L qorsetup | grep "^$dir" | sort)" = "$expected" ] || fail "Das Paket führt unter $dir andere Dateien: $(dpkg -L qorsetup | grep "^$dir" | tr '\n' ' ')"
for f in emtpy.gdb emtpy.fbk schlagworte.gdb schlagworte.fbk; do
  cmp -s "$build/bin/db/$f" "$dir/db/$f" || fail "$dir/db/$f ist nicht die gebaute Vorlage."
done
# Stripped: the build's debug information stays out of the package.
file -b "$exe" | grep -Eq '^ELF 64-bit LSB (pie )?executable, .*, stripped$' ||
  fail "$exe ist kein gestripptes Programm: $(file -b "$exe")"
[ "$(stat -c '%U:%G %a' "$exe")" = "root:root 755" ] || fail "$exe: $(stat -c '%U:%G %a' "$exe") statt root:root 755."
[ "$(stat -c '%U:%G %a' "$dir/db")" = "root:firebird 2775" ] ||
  fail "$dir/db: $(stat -c '%U:%G %a' "$dir/db") statt root:firebird 2775 (postinst)."
world=$(dpkg -L qorsetup | while read -r f; do [ -L "$f" ] || find "$f" -maxdepth 0 -perm -o+w; done)
[ -z "$world" ] || fail "Für alle schreibbar: $world"

step "Gruppe des Datenbankordners nach Installation des Servers"
# The server package may come later than this one: its fbguard triggers postinst again.
dpkg-statoverride --remove "$dir/db"
chown root:root "$dir/db"
chmod 0755 "$dir/db"
dpkg-trigger --no-await /usr/sbin/fbguard
dpkg --triggers-only qorsetup >"$work/trigger.log" 2>&1 || fail_with "$work/trigger.log" "Die Trigger-Verarbeitung von qorsetup scheitert."
[ "$(stat -c '%U:%G %a' "$dir/db")" = "root:firebird 2775" ] ||
  fail "Der Trigger gibt $dir/db nicht der Gruppe firebird: $(stat -c '%U:%G %a' "$dir/db")"

step "Menüeintrag prüfen"
[ -f "$entry" ] || fail "Der Menüeintrag $entry fehlt."
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail_with "$work/validate.log" "desktop-file-validate lehnt $entry ab."
[ ! -s "$work/validate.log" ] || fail_with "$work/validate.log" "desktop-file-validate meldet Hinweise zu $entry."
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "pkexec $exe" ] || fail "Der Menüeintrag startet \"$exec_line\", nicht das Programm über pkexec."
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ "/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" = "$icon" ] && [ -s "$icon" ] ||
  fail "Das Symbol $icon_name des Menüeintrags ist nicht installiert."

step "polkit-Aktion prüfen"
[ -f "$policy" ] || fail "Die polkit-Aktion $policy fehlt."
# CI machines run no system bus: start one and polkit's daemon, and only those are stopped.
if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetId >/dev/null 2>&1; then
  mkdir -p /run/dbus
  rm -f /run/dbus/pid /run/dbus/system_bus_socket
  bus_pid=$(dbus-daemon --system --fork --print-pid) || fail "Der Systembus (dbus-daemon --system) startet nicht."
fi
polkit_owned() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'
}
if ! polkit_owned; then
  /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
  polkit_pid=$!
  for _ in $(seq 1 100); do
    polkit_owned && break
    sleep 0.1
  done
  polkit_owned || fail_with "$work/polkitd.log" "polkitd meldet sich nicht am Systembus."
fi
pkaction --action-id "$action" --verbose >"$work/pkaction.log" 2>&1 || fail_with "$work/pkaction.log" "pkaction kennt $action nicht."
grep -Eq "^$action:" "$work/pkaction.log" || fail_with "$work/pkaction.log" "pkaction listet $action nicht."
grep -Eq "org\.freedesktop\.policykit\.exec\.path -> $exe$" "$work/pkaction.log" ||
  fail_with "$work/pkaction.log" "Die Aktion gilt nicht für $exe, den Befehl des Menüeintrags."
grep -Eq "org\.freedesktop\.policykit\.exec\.allow_gui -> true$" "$work/pkaction.log" ||
  fail_with "$work/pkaction.log" "Die Aktion erlaubt pkexec kein Fenster (allow_gui)."
grep -Eq "implicit active: +auth_admin_keep$" "$work/pkaction.log" ||
  fail_with "$work/pkaction.log" "Die Aktion verlangt in der aktiven Sitzung nicht auth_admin_keep."
stop_bus

step "Programm ohne Fenster gegen den Server"
# No display: the run without a window must not need one. Standard output (one line per
# step) and standard error (the failures) are checked apart. Any further arguments of run
# are the program's; RUN_AS and RUN_ENV (NAME=value ...) change who runs it and with what.
run() {
  local rc=0 as=()
  [ -z "${RUN_AS:-}" ] || as=(setpriv --reuid="$RUN_AS" --regid="$(id -g "$RUN_AS")" --init-groups)
  # shellcheck disable=SC2086
  "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY ${RUN_ENV:-} "$exe" "$@" </dev/null >"$work/run.out" 2>"$work/run.err" || rc=$?
  echo "$rc"
}
# Shows both outputs when a check on a run fails.
fail_run() {
  {
    echo "--- Standardausgabe:"
    cat "$work/run.out"
    echo "--- Standardfehler:"
    cat "$work/run.err"
  } >&2
  fail "$@"
}
# nothing_placed WHAT: the program folder holds what the package put there, nothing else.
nothing_placed() {
  [ "$(find "$dir" | sort)" = "$expected" ] || fail "$1 hat etwas angelegt: $(find "$dir" | sort | tr '\n' ' ')"
}

rc=$(run --version)
[ "$rc" -eq 0 ] && [ "$(cat "$work/run.out")" = "qorsetup $version" ] && [ ! -s "$work/run.err" ] ||
  fail_run "--version endet mit $rc oder nennt nicht genau die Paketversion $version."

rc=$(run --unattended --gibt-es-nicht)
[ "$rc" -eq 2 ] && [ ! -s "$work/run.out" ] && grep -qF -- '--gibt-es-nicht' "$work/run.err" &&
  grep -q '^Aufruf: qorsetup ' "$work/run.err" ||
  fail_run "Ein unbekanntes Argument endet mit $rc statt 2 oder nennt es und den Aufruf nicht auf Standardfehler."
nothing_placed "Ein Aufruf mit falschem Argument"

rc=$(RUN_ENV="-u ISC_PASSWORD" run --unattended)
[ "$rc" -eq 2 ] && [ ! -s "$work/run.out" ] && grep -q 'ISC_PASSWORD' "$work/run.err" ||
  fail_run "Ohne ISC_PASSWORD endet der Lauf mit $rc statt 2 oder nennt die Variable nicht."
nothing_placed "Ein Lauf ohne Passwort"

# Without pkexec or root the program may not write its folder: it says so before placing
# anything, and before any login, so the administrator's password stays with root.
rc=$(RUN_AS=nobody RUN_ENV="ISC_PASSWORD=nicht-gebraucht" run --unattended)
[ "$rc" -eq 1 ] && grep -qF "QOR-Setup darf die Einstellungsdatei $ini nicht schreiben" "$work/run.err" ||
  fail_run "Als gewöhnlicher Benutzer endet der Lauf mit $rc statt 1 oder nennt die Einstellungsdatei nicht."
nothing_placed "Ein Lauf als gewöhnlicher Benutzer"

# The server places the database from the package's backup: a file of its own user in its
# own folder. That database is dropped again, and the state file goes with it, so that the
# run below starts afresh.
served=/var/lib/firebird/3.0/data/qorsetup-pakettest-$$.fdb
[ ! -e "$served" ] || fail "$served gibt es schon."
rc=$(run --unattended --database "localhost:$served" --no-keywords)
[ "$rc" -eq 0 ] && [ ! -s "$work/run.err" ] ||
  fail_run "Die Platzierung durch den Server endet mit $rc statt 0."
[ "$(head -n 1 "$work/run.out")" = "Datenbank localhost:$served vom Server angelegt." ] &&
  [ "$(tail -n 1 "$work/run.out")" = "Setup abgeschlossen." ] ||
  fail_run "Die Platzierung durch den Server meldet ihre Schritte nicht."
[ "$(stat -c '%U' "$served")" = firebird ] || fail "$served gehört $(stat -c '%U' "$served"), nicht dem Server."
grep -qx "DATABASE=localhost:$served" "$ini" || fail "$ini nennt die Datenbank des Servers nicht: $(tr '\n' ' ' <"$ini")"
drop_served
rm -f "$ini"
nothing_placed "Die Platzierung durch den Server"

# As root through pkexec or sudo, whose locale is often C: the program's German texts and
# umlauts must come through all the same.
rc=$(RUN_ENV="LC_ALL=C" run --unattended)
[ "$rc" -eq 0 ] && [ ! -s "$work/run.err" ] || fail_run "qorsetup --unattended endet mit $rc statt 0."
user_line="Server-Benutzer QOR ist vorhanden."
[ "$qor_existed" = yes ] || user_line="Server-Benutzer QOR angelegt."
[ "$(cat "$work/run.out")" = "$(printf '%s\n' "Datenbankvorlage nach $database kopiert." "$user_line" \
  "Schlagwortkatalog eingetragen: 68 von 68 Einträgen." "Setup abgeschlossen.")" ] ||
  fail_run "qorsetup --unattended meldet nicht jeden Schritt in einer Zeile."
grep -qx 'RUNSETUP=TRUE' "$ini" && grep -qx "DATABASE=$database" "$ini" ||
  fail "$ini hält den Lauf nicht fest: $(tr '\n' ' ' <"$ini" 2>/dev/null)"
[ "$(stat -c '%G %a' "$database")" = "firebird 660" ] ||
  fail "$database: $(stat -c '%U:%G %a' "$database") statt Gruppe firebird, 660."
qor_user_exists || fail "Nach dem Lauf gibt es den Serverbenutzer QOR nicht."
# As the application user, whose login also goes through the environment.
count=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM SCHLUESSEL;\n' |
  ISC_USER=QOR ISC_PASSWORD=kurbelrad isql-fb -q -bail "localhost:$database" 2>&1) ||
  fail "isql-fb als QOR auf localhost:$database scheitert: $count"
count=$(tr -d ' \n' <<<"$count")
[ "$count" = 68 ] || fail "SCHLUESSEL hat $count Zeilen statt 68."

cp -p "$ini" "$work/database.ini"
sha256sum "$database" >"$work/database.sum"
rc=$(run --unattended)
[ "$rc" -eq 3 ] && [ "$(cat "$work/run.out")" = "Setup wurde schon ausgeführt" ] && [ ! -s "$work/run.err" ] ||
  fail_run "Der zweite Lauf endet mit $rc statt 3 oder sagt nicht, dass das Setup schon ausgeführt wurde."
cmp -s "$ini" "$work/database.ini" || fail "Der zweite Lauf hat $ini geändert."
sha256sum -c --quiet "$work/database.sum" || fail "Der zweite Lauf hat $database geändert."
world=$(find "$dir" -perm -o+w)
[ -z "$world" ] || fail "Für alle schreibbar: $world"

step "Paket entfernen: Datenbank und database.ini bleiben"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq qorsetup >"$work/apt.log" 2>&1 ||
  fail_with "$work/apt.log" "apt-get remove qorsetup scheitert."
data_stays() {
  cmp -s "$ini" "$work/database.ini" || fail "$ini ist nach $1 nicht mehr, wie es war."
  sha256sum -c --quiet "$work/database.sum" || fail "$database ist nach $1 weg oder verändert."
}
data_stays "apt-get remove"
for f in "$exe" "$dir/db/emtpy.gdb" "$dir/db/emtpy.fbk" "$dir/db/schlagworte.gdb" "$dir/db/schlagworte.fbk" \
  "$entry" "$policy" "$icon"; do
  [ ! -e "$f" ] || fail "$f ist nach apt-get remove noch da."
done
[ "$(stat -c '%U:%G %a' "$dir/db")" = "root:firebird 2775" ] ||
  fail "Der Datenbankordner hat nach apt-get remove $(stat -c '%U:%G %a' "$dir/db") statt root:firebird 2775."
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qorsetup >"$work/apt.log" 2>&1 ||
  fail_with "$work/apt.log" "apt-get purge qorsetup scheitert."
data_stays "apt-get purge"
[ "$(package_state)" = not-installed ] || fail "qorsetup ist nach apt-get purge im Zustand $(package_state)."
! dpkg-statoverride --list "$dir/db" >/dev/null || fail "Die Besitzer-Vorgabe für $dir/db bleibt nach apt-get purge."
