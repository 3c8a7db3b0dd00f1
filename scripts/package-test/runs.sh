# The package test: the installed program without a window against the local server:
# wrong arguments, no password, an ordinary user, the placement by the server, then the
# full setup under the C locale and a second run.
# shellcheck shell=bash

served=
# Drops the database the server placed, through the server.
drop_served() {
  local out
  [ -n "$served" ] && [ -e "$served" ] || return 0
  out=$(printf 'DROP DATABASE;\n' | isql-fb -q -bail "localhost:$served" 2>&1) ||
    fail "Die Datenbank $served lässt sich nicht löschen: $out"
  [ ! -e "$served" ] || fail "$served ist nach DROP DATABASE noch da."
}

runs_without_window() {
  step "Programm ohne Fenster gegen den Server"
  local rc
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
  undo_push "(drop_served)"
  rc=$(run --unattended --database "localhost:$served" --no-keywords)
  [ "$rc" -eq 0 ] && [ ! -s "$work/run.err" ] ||
    fail_run "Die Platzierung durch den Server endet mit $rc statt 0."
  # The first run that meets no user QOR creates it; every later run finds it.
  local user_line="Server-Benutzer $app_user ist vorhanden."
  [ "$qor_existed" = yes ] || user_line="Server-Benutzer $app_user angelegt."
  [ "$(cat "$work/run.out")" = "$(printf '%s\n' "Datenbank localhost:$served vom Server angelegt." "$user_line" \
    "Setup abgeschlossen.")" ] ||
    fail_run "Die Platzierung durch den Server meldet ihre Schritte nicht."
  [ "$(stat -c '%U' "$served")" = firebird ] || fail "$served gehört $(stat -c '%U' "$served"), nicht dem Server."
  grep -qx "DATABASE=localhost:$served" "$ini" || fail "$ini nennt die Datenbank des Servers nicht: $(tr '\n' ' ' <"$ini")"
  # The run's log beside the state file, protected as it is, without the password.
  local log=$dir/setup.log
  grep -qF "ohne Fenster: Ende: Setup abgeschlossen" "$log" || fail "$log hält den Lauf nicht fest."
  [ "$(stat -c '%U:%G %a' "$log")" = "$(stat -c '%U:%G %a' "$ini")" ] ||
    fail "$log: $(stat -c '%U:%G %a' "$log") statt wie $ini $(stat -c '%U:%G %a' "$ini")."
  ! grep -qF -- "$ISC_PASSWORD" "$log" || fail "$log enthält das Administratorpasswort."
  drop_served
  rm -f "$ini" "$log"
  nothing_placed "Die Platzierung durch den Server"

  # As root through pkexec or sudo, whose locale is often C: the program's German texts and
  # umlauts must come through all the same.
  rc=$(RUN_ENV="LC_ALL=C" run --unattended)
  [ "$rc" -eq 0 ] && [ ! -s "$work/run.err" ] || fail_run "qorsetup --unattended endet mit $rc statt 0."
  user_line="Server-Benutzer $app_user ist vorhanden."
  [ "$(cat "$work/run.out")" = "$(printf '%s\n' "Datenbankvorlage nach $database kopiert." "$user_line" \
    "Schlagwortkatalog eingetragen: 68 von 68 Einträgen." "Setup abgeschlossen.")" ] ||
    fail_run "qorsetup --unattended meldet nicht jeden Schritt in einer Zeile."
  grep -qx 'RUNSETUP=TRUE' "$ini" && grep -qx "DATABASE=$database" "$ini" ||
    fail "$ini hält den Lauf nicht fest: $(tr '\n' ' ' <"$ini" 2>/dev/null)"
  [ "$(stat -c '%G %a' "$database")" = "firebird 660" ] ||
    fail "$database: $(stat -c '%U:%G %a' "$database") statt Gruppe firebird, 660."
  qor_user_exists || fail "Nach dem Lauf gibt es den Serverbenutzer $app_user nicht."
  # As the application user, whose login also goes through the environment.
  local count
  count=$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM SCHLUESSEL;\n' |
    ISC_USER=$app_user ISC_PASSWORD=$app_password isql-fb -q -bail "localhost:$database" 2>&1) ||
    fail "isql-fb als $app_user auf localhost:$database scheitert: $count"
  count=$(tr -d ' \n' <<<"$count")
  [ "$count" = 68 ] || fail "SCHLUESSEL hat $count Zeilen statt 68."

  cp -p "$ini" "$work/database.ini"
  sha256sum "$database" >"$work/database.sum"
  rc=$(run --unattended)
  [ "$rc" -eq 3 ] && [ "$(cat "$work/run.out")" = "Setup wurde schon ausgeführt" ] && [ ! -s "$work/run.err" ] ||
    fail_run "Der zweite Lauf endet mit $rc statt 3 oder sagt nicht, dass das Setup schon ausgeführt wurde."
  cmp -s "$ini" "$work/database.ini" || fail "Der zweite Lauf hat $ini geändert."
  sha256sum -c --quiet "$work/database.sum" || fail "Der zweite Lauf hat $database geändert."
  local world
  world=$(find "$dir" -perm -o+w)
  [ -z "$world" ] || fail "Für alle schreibbar: $world"
}
