#!/usr/bin/env bash
# Stops the local Firebird server that fb-start.sh started: TERM to the guardian (the
# server's parent), KILL after a few seconds. Nothing running is not an error. The server
# runs as user firebird, so an ordinary user can see its process but not signal it: the
# checks use ps, the signals go through sudo.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

alive() { ps -p "$1" >/dev/null 2>&1; }

server=$(as_root cat "$fb_pidfile" 2>/dev/null || true)
if [ -z "$server" ] || ! alive "$server"; then
  # No pid file (or a stale one): a server started some other way is found by its name.
  server=$(pgrep -x firebird | head -n 1 || true)
  [ -n "$server" ] || exit 0
fi
guardian=$(ps -o ppid= -p "$server" | tr -d ' ')
target=$server
if [ -n "$guardian" ] && [ "$(ps -o comm= -p "$guardian")" = fbguard ]; then
  target=$guardian
fi
as_root kill -TERM "$target" 2>/dev/null || true
for _ in $(seq 1 100); do
  alive "$server" || exit 0
  sleep 0.1
done
as_root kill -KILL "$target" "$server" 2>/dev/null || true
for _ in $(seq 1 100); do
  alive "$server" || exit 0
  sleep 0.1
done
echo "Der Firebird-Server (PID $server) lässt sich nicht beenden." >&2
exit 1
