#!/usr/bin/env bash
# A second real test server: Debian 13's Firebird 4.0 in a root folder of its own, on its own
# port (names: common.sh), beside the local Firebird 3 server.
#
#   fb4-server.sh prepare                builds the root folder once per machine
#   fb4-server.sh start [KEY=VALUE ...]  (re)starts the server with these firebird.conf lines
#   fb4-server.sh stop                   stops it; nothing running is not an error
#   fb4-server.sh password               prints the administrator password
#
# Runs as root or through sudo.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  as_root "${BASH_SOURCE[0]}" "$@"
  exit 0
fi

# Written last by prepare: without it the folder is a half-built one.
stamp=$fb4_root/.qorsetup-complete
conf=$fb4_root/etc/firebird/4.0/service-port.conf
server_log=/run/qorsetup-fb4.log
lock=/run/qorsetup-fb4.lock

usage() {
  echo "Aufruf: $0 prepare | start [SCHLÜSSEL=WERT ...] | stop | password" >&2
  exit 2
}

# Serialises prepare, start and stop of parallel callers (tests, CI jobs).
take_lock() {
  exec 9>"$lock"
  flock 9
}

# debootstrap fetches from the mirror the host already uses: the first URI of a main
# (not -security or -updates) suite in the deb822 sources, else in sources.list.
mirror() {
  local uri=
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '
      function flush() {
        if (!found && enabled != "no" && types ~ /(^|[ \t])deb([ \t]|$)/ &&
            suites ~ /(^|[ \t])[a-z]+([ \t]|$)/ && uris != "") {
          split(uris, u, /[ \t]+/)
          print u[1]
          found = 1
        }
        types = uris = suites = enabled = ""
      }
      function value() { v = $0; sub(/^[^:]*:[ \t]*/, "", v); return v }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { types = value() }
      tolower($1) == "uris:" { uris = value() }
      tolower($1) == "suites:" { suites = value() }
      tolower($1) == "enabled:" { enabled = tolower(value()) }
      END { flush() }
    ' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) !~ /-/) { print $i; exit }
      }
    ' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then
    echo "Keine Debian-Paketquelle in /etc/apt/sources.list.d/debian.sources oder /etc/apt/sources.list gefunden." >&2
    exit 1
  fi
  echo "$uri"
}

# Unmounts whatever an interrupted build left mounted inside the folder, deepest first, so
# that removing it cannot reach into /proc or the host.
unmount_inside() {
  awk -v root="$fb4_root/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r |
    while read -r m; do umount -l "$m"; done
}

build_root() {
  if [ -f "$stamp" ]; then
    exit 0
  fi
  if [ -e "$fb4_root" ]; then
    echo "Entferne den unvollständigen Firebird-4-Wurzelordner $fb4_root."
    stop_server
    unmount_inside
    rm -rf --one-file-system "$fb4_root"
  fi
  if ! command -v debootstrap >/dev/null; then
    echo "Installing: debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  fi
  local uri
  uri=$(mirror)
  echo "Baue den Firebird-4-Wurzelordner $fb4_root (Debian 13 von $uri)."
  mkdir -p "$(dirname "$fb4_root")"
  debootstrap --variant=minbase trixie "$fb4_root" "$uri"

  # The package's set-up reads /proc; the trap unmounts it on failure too.
  trap unmount_inside EXIT
  mount -t proc proc "$fb4_root/proc"
  # No init system inside: the package must not try to start its server here.
  printf '#!/bin/sh\nexit 101\n' >"$fb4_root/usr/sbin/policy-rc.d"
  chmod 0755 "$fb4_root/usr/sbin/policy-rc.d"
  chroot "$fb4_root" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends firebird4.0-server
  chroot "$fb4_root" apt-get clean
  # The server resolves localhost for its bind address and exits silently without it.
  cp /etc/hosts "$fb4_root/etc/hosts"
  # The server writes its log into its root, which it may not write: the log goes to the
  # log folder instead, as with Firebird 3.
  local d
  for d in "$fb4_root"/usr/lib/*/firebird/4.0; do
    ln -sfn /var/log/firebird/firebird4.0.log "$d/firebird4.0.log"
  done
  unmount_inside
  trap - EXIT
  date -u +%FT%TZ >"$stamp"
}

# Our server's pid, when it runs: the pid file's process if it is a firebird whose root is
# the folder, so a reused pid or the Firebird 3 server is never signalled.
server_pid() {
  local pid
  pid=$(cat "$fb4_pidfile" 2>/dev/null || true)
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = firebird ] || return 1
  [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$fb4_root" ] || return 1
  echo "$pid"
}

listening() {
  [ -n "$(ss -ltnH "sport = :$fb4_port" 2>/dev/null)" ]
}

stop_server() {
  local pid
  if ! pid=$(server_pid); then
    rm -f "$fb4_pidfile"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    [ -e "/proc/$pid" ] || break
    sleep 0.1
  done
  if [ -e "/proc/$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      [ -e "/proc/$pid" ] || break
      sleep 0.1
    done
  fi
  if [ -e "/proc/$pid" ]; then
    echo "Der Firebird-4-Server (PID $pid) lässt sich nicht beenden." >&2
    exit 1
  fi
  rm -f "$fb4_pidfile"
}

start_server() {
  if [ ! -f "$stamp" ]; then
    echo "Der Firebird-4-Wurzelordner fehlt: zuerst '$0 prepare' aufrufen." >&2
    exit 1
  fi
  # firebird.conf includes this file, and its lines win over firebird.conf's own.
  local wanted="RemoteServicePort = $fb4_port"$'\n'
  local arg key value
  for arg in "$@"; do
    if [[ $arg == *$'\n'* ]] ||
      ! [[ $arg =~ ^[[:space:]]*([A-Za-z][A-Za-z0-9_]*)[[:space:]]*=[[:space:]]*(.*[^[:space:]])?[[:space:]]*$ ]]; then
      echo "Ungültige Einstellung '$arg': erwartet wird SCHLÜSSEL=WERT." >&2
      exit 2
    fi
    key=${BASH_REMATCH[1]}
    value=${BASH_REMATCH[2]}
    if [ "${key,,}" = remoteserviceport ]; then
      echo "Der Port ist fest ($fb4_port, common.sh)." >&2
      exit 2
    fi
    wanted+="$key = $value"$'\n'
  done

  if server_pid >/dev/null && listening; then
    if [ "$(cat "$conf" 2>/dev/null)"$'\n' = "$wanted" ]; then
      exit 0
    fi
    echo "Starte den Firebird-4-Server mit geänderter Konfiguration neu."
  fi
  stop_server
  if listening; then
    echo "Port $fb4_port ist von einem anderen Prozess belegt." >&2
    exit 1
  fi
  printf '%s' "$wanted" >"$conf"
  chmod 0644 "$conf"

  # chroot looks names up on the host first, where firebird has other ids: the ids are
  # taken from the folder's own files.
  local uid gid
  uid=$(awk -F: '$1 == "firebird" { print $3 }' "$fb4_root/etc/passwd")
  gid=$(awk -F: '$1 == "firebird" { print $3 }' "$fb4_root/etc/group")
  if [ -z "$uid" ] || [ -z "$gid" ]; then
    echo "Im Firebird-4-Wurzelordner $fb4_root fehlt der Benutzer firebird: den Ordner entfernen und '$0 prepare' aufrufen." >&2
    exit 1
  fi
  # The server runs in the foreground: detached into a session of its own, without the lock,
  # and without the caller's environment (a FIREBIRD meant for a client, say).
  setsid chroot --userspec="$uid:$gid" --groups="$gid" "$fb4_root" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 /usr/lib/firebird/4.0/bin/firebird \
    </dev/null >"$server_log" 2>&1 9>&- &
  local pid=$!
  echo "$pid" >"$fb4_pidfile"

  # A busy machine may take a while: the wait ends as soon as the server listens, or dies.
  for _ in $(seq 1 300); do
    if listening; then
      exit 0
    fi
    [ -e "/proc/$pid" ] || break
    sleep 0.1
  done
  stop_server
  echo "Der Firebird-4-Server lauscht nicht auf localhost:$fb4_port." >&2
  echo "Siehe $server_log und $fb4_root/var/log/firebird/firebird4.0.log" >&2
  exit 1
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
  prepare)
    [ $# -eq 0 ] || usage
    take_lock
    build_root
    ;;
  start)
    take_lock
    start_server "$@"
    ;;
  stop)
    [ $# -eq 0 ] || usage
    take_lock
    stop_server
    ;;
  password)
    [ $# -eq 0 ] || usage
    if [ ! -f "$stamp" ]; then
      echo "Der Firebird-4-Wurzelordner fehlt: zuerst '$0 prepare' aufrufen." >&2
      exit 1
    fi
    fb4_admin_password
    ;;
  *) usage ;;
esac
