# The package test: what the installed package lays out and declares: the program folder,
# the trigger that gives the database folder to the server's group, the menu entry and the
# polkit action.
# shellcheck shell=bash

check_program_folder() {
  step "Programmordner prüfen"
  # The folder holds the program and the template with its backup, nothing else; the
  # package holds the same under /opt.
  nothing_placed "Die Installation"
  [ "$(dpkg -L qorsetup | grep "^$dir" | sort)" = "$expected_folder" ] ||
    fail "Das Paket führt unter $dir andere Dateien: $(dpkg -L qorsetup | grep "^$dir" | tr '\n' ' ')"
  local f world
  for f in emtpy.gdb emtpy.fbk schlagworte.gdb schlagworte.fbk; do
    cmp -s "$build/bin/db/$f" "$dir/db/$f" || fail "$dir/db/$f ist nicht die gebaute Vorlage."
  done
  # Stripped: the build's debug information stays out of the package.
  file -b "$exe" | grep -Eq '^ELF 64-bit LSB (pie )?executable, .*, stripped$' ||
    fail "$exe ist kein gestripptes Programm: $(file -b "$exe")"
  for f in "$exe" "$launcher"; do
    [ "$(stat -c '%U:%G %a' "$f")" = "root:root 755" ] || fail "$f: $(stat -c '%U:%G %a' "$f") statt root:root 755."
  done
  [ "$(stat -c '%U:%G %a' "$dir/db")" = "root:firebird 2775" ] ||
    fail "$dir/db: $(stat -c '%U:%G %a' "$dir/db") statt root:firebird 2775 (postinst)."
  world=$(dpkg -L qorsetup | while read -r f; do [ -L "$f" ] || find "$f" -maxdepth 0 -perm -o+w; done)
  [ -z "$world" ] || fail "Für alle schreibbar: $world"
}

check_trigger() {
  step "Gruppe des Datenbankordners nach Installation des Servers"
  # The server package may come later than this one: its fbguard triggers postinst again.
  dpkg-statoverride --remove "$dir/db"
  chown root:root "$dir/db"
  chmod 0755 "$dir/db"
  dpkg-trigger --no-await /usr/sbin/fbguard
  dpkg --triggers-only qorsetup >"$work/trigger.log" 2>&1 || fail_with "$work/trigger.log" "Die Trigger-Verarbeitung von qorsetup scheitert."
  [ "$(stat -c '%U:%G %a' "$dir/db")" = "root:firebird 2775" ] ||
    fail "Der Trigger gibt $dir/db nicht der Gruppe firebird: $(stat -c '%U:%G %a' "$dir/db")"
}

check_menu_entry() {
  step "Menüeintrag prüfen"
  [ -f "$entry" ] || fail "Der Menüeintrag $entry fehlt."
  desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail_with "$work/validate.log" "desktop-file-validate lehnt $entry ab."
  [ ! -s "$work/validate.log" ] || fail_with "$work/validate.log" "desktop-file-validate meldet Hinweise zu $entry."
  # The entry runs the launcher, found on the menu's PATH, which asks pkexec in turn.
  local exec_line icon_name
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "$(PATH=/usr/local/bin:/usr/bin:/bin command -v "$exec_line")" = "$launcher" ] ||
    fail "Der Menüeintrag startet \"$exec_line\", nicht den Starter $launcher."
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ "/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" = "$icon" ] && [ -s "$icon" ] ||
    fail "Das Symbol $icon_name des Menüeintrags ist nicht installiert."
}

# CI machines run no system bus: start one and polkit's daemon (only those are stopped).
bus_pid=
polkit_pid=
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
polkit_owned() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'
}
start_polkit() {
  undo_push stop_bus
  if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    mkdir -p /run/dbus
    rm -f /run/dbus/pid /run/dbus/system_bus_socket
    bus_pid=$(dbus-daemon --system --fork --print-pid) || fail "Der Systembus (dbus-daemon --system) startet nicht."
  fi
  if ! polkit_owned; then
    /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
    polkit_pid=$!
    for _ in $(seq 1 100); do
      polkit_owned && break
      sleep 0.1
    done
    polkit_owned || fail_with "$work/polkitd.log" "polkitd meldet sich nicht am Systembus."
  fi
}

check_polkit_action() {
  step "polkit-Aktion prüfen"
  [ -f "$policy" ] || fail "Die polkit-Aktion $policy fehlt."
  local log=$work/pkaction.log
  pkaction --action-id "$action" --verbose >"$log" 2>&1 || fail_with "$log" "pkaction kennt $action nicht."
  grep -Eq "^$action:" "$log" || fail_with "$log" "pkaction listet $action nicht."
  grep -Eq "org\.freedesktop\.policykit\.exec\.path -> $exe$" "$log" ||
    fail_with "$log" "Die Aktion gilt nicht für $exe, das Programm, das der Starter über pkexec aufruft."
  grep -Eq "org\.freedesktop\.policykit\.exec\.allow_gui -> true$" "$log" ||
    fail_with "$log" "Die Aktion erlaubt pkexec kein Fenster (allow_gui)."
  grep -Eq "implicit active: +auth_admin_keep$" "$log" ||
    fail_with "$log" "Die Aktion verlangt in der aktiven Sitzung nicht auth_admin_keep."
}

# The installed program is hardened as dpkg-buildflags' hardening=+all asks (what Debian's
# hardening-check looks at, read with readelf): a position-independent executable, read-only
# relocations bound at start, the stack protector and fortified functions in use; lintian
# names no hardening tag, pedantic ones included. Control-flow protection is compiled in
# (-fcf-protection) but cannot mark the program: Debian 12's start files lack the marking.
check_hardening() {
  step "Härtung des Programms"
  local header segments dynamic symbols
  header=$(readelf -W -h "$exe")
  segments=$(readelf -W -l "$exe")
  dynamic=$(readelf -W -d "$exe")
  symbols=$(readelf -W --dyn-syms "$exe")
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" && grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" ||
    fail "$exe ist kein positionsunabhängiges Programm (PIE)."
  grep -q GNU_RELRO <<<"$segments" || fail "$exe hat keinen schreibgeschützten Bereich (RELRO)."
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$exe bindet nicht beim Start (BIND_NOW)."
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$exe nutzt keinen Stapelschutz."
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$exe nutzt keine geprüften Funktionen (_FORTIFY_SOURCE)."
  lintian --pedantic -I "$deb" >"$work/hardening.log" 2>&1 || true
  ! grep -q 'hardening-' "$work/hardening.log" || fail_with "$work/hardening.log" "lintian meldet fehlende Härtung."
}
