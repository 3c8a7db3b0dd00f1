#!/usr/bin/env bash
# Stops the local Firebird server that fb-start.sh started: TERM to the guardian (the
# server's parent), KILL after a few seconds. Nothing running is not an error.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

pidfile=/run/firebird3.0/firebird.pid
server=$("${sudo_cmd[@]}" cat "$pidfile" 2>/dev/null || true)
if [ -z "$server" ] || ! kill -0 "$server" 2>/dev/null; then
  exit 0
fi
guardian=$(ps -o ppid= -p "$server" | tr -d ' ')
target=$server
if [ -n "$guardian" ] && [ "$(ps -o comm= -p "$guardian")" = fbguard ]; then
  target=$guardian
fi
"${sudo_cmd[@]}" kill -TERM "$target" 2>/dev/null || true
for _ in $(seq 1 50); do
  kill -0 "$server" 2>/dev/null || exit 0
  sleep 0.1
done
"${sudo_cmd[@]}" kill -KILL "$target" "$server" 2>/dev/null || true
