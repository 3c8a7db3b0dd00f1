# The package test's shared names and helpers (sourced by test-package.sh).
# shellcheck shell=bash

dir=/opt/qorsetup
exe=$dir/qorsetup
ini=$dir/database.ini
database=$dir/db/qor.gdb
launcher=/usr/bin/qorsetup
action=de.qor.qorsetup
entry=/usr/share/applications/qorsetup.desktop
policy=/usr/share/polkit-1/actions/$action.policy
icon=/usr/share/icons/hicolor/scalable/apps/qorsetup.svg
build=$top/build-package
# The application's server user, as the program creates it.
app_user=QOR
app_password=kurbelrad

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

# as_user USER COMMAND...: runs COMMAND as the ordinary USER, with that user's groups.
as_user() {
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups "$@"
}

# What the test set up is undone at its end, newest first, whatever way it ends.
undo_steps=()
undo_push() { undo_steps+=("$1"); }
undo_all() {
  local i
  for ((i = ${#undo_steps[@]} - 1; i >= 0; i--)); do
    eval "${undo_steps[i]}"
  done
  undo_steps=()
}

# Whether the server knows the user QOR (fbsvcmgr logs in with ISC_USER/ISC_PASSWORD).
qor_user_exists() {
  local out
  out=$(fbsvcmgr localhost:service_mgr action_display_user sec_username "$app_user" 2>&1) ||
    fail "Die Benutzerliste des Servers ist nicht lesbar: $out"
  grep -q "^$app_user " <<<"$out"
}

# run [ARG...]: runs the installed program (RUN_EXE: another command, such as the launcher)
# without a display and echoes its exit status; standard output and standard error land in
# $work/run.out and $work/run.err, to be checked apart. RUN_AS and RUN_ENV (NAME=value ...)
# change who runs it and with what.
run() {
  local rc=0 as=()
  [ -z "${RUN_AS:-}" ] || as=(as_user "$RUN_AS")
  # shellcheck disable=SC2086
  "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY ${RUN_ENV:-} "${RUN_EXE:-$exe}" "$@" </dev/null >"$work/run.out" 2>"$work/run.err" || rc=$?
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

# The program folder as the package lays it out; database.ini comes with the first run.
expected_folder=$(printf '%s\n' "$dir" "$dir/db" "$dir/db/emtpy.fbk" "$dir/db/emtpy.gdb" "$dir/db/schlagworte.fbk" \
  "$dir/db/schlagworte.gdb" "$dir/qorsetup")
# nothing_placed WHAT: the program folder holds what the package put there, nothing else.
nothing_placed() {
  [ "$(find "$dir" | sort)" = "$expected_folder" ] || fail "$1 hat etwas angelegt: $(find "$dir" | sort | tr '\n' ' ')"
}
