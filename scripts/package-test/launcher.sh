# The package test: the launcher /usr/bin/qorsetup. Without root, the options that need no
# window run directly, --unattended says it needs root, and the window starts through pkexec
# with root admitted to the caller's display for the program's lifetime only.
# shellcheck shell=bash

check_launcher_without_window() {
  step "Starter ohne Fenster"
  local rc
  rc=$(RUN_EXE=$launcher RUN_AS=nobody run --version)
  [ "$rc" -eq 0 ] && [ "$(cat "$work/run.out")" = "qorsetup $version" ] ||
    fail_run "qorsetup --version endet ohne root mit $rc oder nennt die Version $version nicht."
  rc=$(RUN_EXE=$launcher RUN_AS=nobody run --help)
  [ "$rc" -eq 0 ] && grep -q "^Aufruf: qorsetup " "$work/run.out" ||
    fail_run "qorsetup --help endet ohne root mit $rc oder zeigt den Aufruf des Programms nicht."
  # A wrong call is the program's to explain, without a password.
  rc=$(RUN_EXE=$launcher RUN_AS=nobody run --database /tmp/x.gdb)
  [ "$rc" -eq 2 ] && grep -q "^Aufruf: qorsetup " "$work/run.err" ||
    fail_run "Ein falscher Aufruf endet ohne root mit $rc statt 2 oder ohne den Aufruf des Programms."
  rc=$(RUN_EXE=$launcher RUN_AS=nobody RUN_ENV="ISC_PASSWORD=nicht-gebraucht" run --unattended --no-keywords)
  [ "$rc" -eq 1 ] && [ ! -s "$work/run.out" ] && grep -q 'braucht Administratorrechte' "$work/run.err" ||
    fail_run "qorsetup --unattended endet ohne root mit $rc statt 1 oder sagt nicht, dass es root braucht."
  nothing_placed "qorsetup --unattended ohne root"
  rc=$(RUN_EXE=$launcher run --version)
  [ "$rc" -eq 0 ] && [ "$(cat "$work/run.out")" = "qorsetup $version" ] ||
    fail_run "qorsetup --version endet als root mit $rc oder nennt die Version $version nicht."
}

# The display of an ordinary user, its owner: Xvfb with access control on (no -ac), and a
# cookie that only the owner holds. -noreset: as a desktop session's display does, it keeps
# its access list when its last client goes (Xvfb would reset it otherwise).
x_display=
x_pid=
x_cookie=
start_display() {
  local owner=$1 xdir=$2
  x_cookie=$(mcookie)
  install -d -m 1777 /tmp/.X11-unix
  install -o "$owner" -g "$owner" -m 0600 /dev/null "$xdir/server"
  as_user "$owner" xauth -q -f "$xdir/server" add :0 . "$x_cookie"
  setpriv --reuid="$owner" --regid="$(id -g "$owner")" --init-groups Xvfb -displayfd 3 -auth "$xdir/server" -nolisten tcp -noreset -screen 0 800x600x24 \
    3>"$xdir/display" >"$xdir/xvfb.log" 2>&1 &
  x_pid=$!
  undo_push 'kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null'
  for _ in $(seq 1 100); do
    [ -s "$xdir/display" ] && break
    sleep 0.1
  done
  [ -s "$xdir/display" ] || fail_with "$xdir/xvfb.log" "Xvfb meldet keine Anzeige."
  x_display=:$(tr -d '\n' <"$xdir/display")
}

# Whether root reaches the display without anybody's cookie: through its access list only.
root_admitted() { env DISPLAY="$x_display" XAUTHORITY=/dev/null xhost >/dev/null 2>&1; }

# session_of USER XAUTH: in session, the start of a command line that runs a command as USER
# on the display, in a bare session environment.
session_of() {
  session=(setpriv --reuid="$1" --regid="$(id -g "$1")" --init-groups
    env -i -C / PATH=/usr/local/bin:/usr/bin:/bin HOME=/nonexistent DISPLAY="$x_display" XAUTHORITY="$2")
}

# The program that the launcher LAUNCHER started through pkexec, as root: the launcher's
# child, or the launcher's own process when it gave pkexec its place (exec).
program_of() {
  local p
  for p in "$1" $(pgrep -P "$1"); do
    if [ "$(ps -o user=,comm= -p "$p" 2>/dev/null | tr -s ' ')" = "root qorsetup" ]; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# launch USER XAUTH: starts the launcher as USER in the background (launched) and waits until
# pkexec has started the program as root (program), or until the launcher ended.
launched=
program=
launch() {
  session_of "$1" "$2"
  "${session[@]}" "$launcher" </dev/null >"$work/launch.out" 2>"$work/launch.err" &
  launched=$!
  program=
  for _ in $(seq 1 100); do
    program=$(program_of "$launched" || true)
    [ -n "$program" ] || ! kill -0 "$launched" 2>/dev/null || { sleep 0.1; continue; }
    break
  done
}
# launch_ends: waits up to ten seconds for the launcher to end; its exit status in launch_rc.
launch_ends() {
  for _ in $(seq 1 100); do
    kill -0 "$launched" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$launched" 2>/dev/null && fail_with "$work/launch.err" "Der Starter endet nicht."
  launch_rc=0
  wait "$launched" || launch_rc=$?
  launched=
}
program_ends() {
  [ -n "$program" ] || return 0
  kill -TERM "$program"
  for _ in $(seq 1 100); do
    if ! kill -0 "$program" 2>/dev/null; then
      program=
      return 0
    fi
    sleep 0.1
  done
  fail "Das Programm (PID $program) endet nach TERM nicht."
}

check_display_grant() {
  step "Starter: Zugang von root zur Anzeige"
  # Two ordinary users: the display's owner, whom polkit lets start the program without a
  # password (an administrator's rule), and one it does not, with a copy of the cookie.
  local owner=qor-pt-owner-$$ other=qor-pt-other-$$ u
  local rule=/etc/polkit-1/rules.d/49-qorsetup-pakettest-$$.rules
  for u in "$owner" "$other"; do
    ! getent passwd "$u" >/dev/null || fail "Den Benutzer $u gibt es schon."
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$u"
    undo_push "userdel $u"
    install -d -o "$u" -g "$u" -m 0700 "$work/$u"
    install -o "$u" -g "$u" -m 0600 /dev/null "$work/$u/auth"
  done
  chmod 0711 "$work"
  printf 'polkit.addRule(function(action, subject) {\n  if (action.id == "%s" && subject.user == "%s") return polkit.Result.YES;\n});\n' \
    "$action" "$owner" >"$rule"
  undo_push "rm -f $rule"

  start_display "$owner" "$work/$owner"
  # A failed check leaves no program and no launcher behind.
  undo_push '(program_ends); [ -z "$launched" ] || kill "$launched" 2>/dev/null'
  for u in "$owner" "$other"; do
    as_user "$u" xauth -q -f "$work/$u/auth" add "$x_display" . "$x_cookie"
  done
  session_of "$owner" "$work/$owner/auth"
  local owner_session=("${session[@]}")
  "${owner_session[@]}" xhost >/dev/null 2>&1 || fail "Der Besitzer erreicht seine Anzeige $x_display nicht."
  ! root_admitted || fail "root erreicht die Anzeige $x_display ohne Erlaubnis: die Zugangskontrolle ist aus."
  # polkit reads the rule when it appears; the owner's display server is its process.
  for _ in $(seq 1 100); do
    pkcheck --action-id "$action" --process "$x_pid" >/dev/null 2>&1 && break
    sleep 0.1
  done
  pkcheck --action-id "$action" --process "$x_pid" >/dev/null 2>&1 || fail "polkit übernimmt die Regel $rule nicht."

  local listed
  # The window ends: root is admitted while it runs, and not afterwards.
  launch "$owner" "$work/$owner/auth"
  [ -n "$program" ] || fail_with "$work/launch.err" "Der Starter startet das Programm nicht über pkexec."
  root_admitted || fail_with "$work/launch.err" "root erreicht die Anzeige nicht, während das Programm läuft."
  program_ends
  launch_ends
  ! root_admitted || fail "root erreicht die Anzeige noch, nachdem das Programm endete."
  [ "$launch_rc" -eq 0 ] || fail_with "$work/launch.err" "Der Starter endet mit $launch_rc statt mit dem Wert des Programms (0)."

  # The launcher is told to stop (the session ends): the grant holds as long as the program
  # runs, then goes.
  launch "$owner" "$work/$owner/auth"
  [ -n "$program" ] || fail_with "$work/launch.err" "Der Starter startet das Programm nicht über pkexec."
  kill -TERM "$launched"
  sleep 0.5
  root_admitted || fail "root verliert die Anzeige, obwohl das Programm noch läuft."
  program_ends
  launch_ends
  ! root_admitted || fail "root erreicht die Anzeige noch, nachdem Starter und Programm endeten."
  [ "$launch_rc" -eq 143 ] || fail_with "$work/launch.err" "Der Starter endet nach TERM mit $launch_rc statt 143."

  # pkexec refuses: the grant goes at once, and pkexec's status is the launcher's.
  launch "$other" "$work/$other/auth"
  [ -z "$program" ] || fail "pkexec startet das Programm ohne Erlaubnis für $other."
  launch_ends
  [ "$launch_rc" -eq 126 ] || [ "$launch_rc" -eq 127 ] || fail_with "$work/launch.err" "Der Starter endet nach der Ablehnung durch pkexec mit $launch_rc statt 126 oder 127."
  ! root_admitted || fail "root erreicht die Anzeige noch, nachdem pkexec abgelehnt hat."

  # Root admitted already: the launcher neither adds nor takes back what it did not grant.
  "${owner_session[@]}" xhost +SI:localuser:root >/dev/null
  launch "$owner" "$work/$owner/auth"
  [ -n "$program" ] || fail_with "$work/launch.err" "Der Starter startet das Programm nicht über pkexec."
  program_ends
  launch_ends
  listed=$("${owner_session[@]}" xhost | grep -cx 'SI:localuser:root' || true)
  [ "$listed" -eq 1 ] || fail "Der Starter nimmt root den Zugang, den er nicht gegeben hat (Einträge: $listed)."
  "${owner_session[@]}" xhost -SI:localuser:root >/dev/null
}
