#!/usr/bin/env bash
# Starts the local Firebird 3 server without an init system and waits until it listens on
# localhost:3050. A server that already listens is left alone. Runs as root or through sudo.
set -euo pipefail

listening() {
  ss -ltnH 2>/dev/null | awk '{print $4}' | grep -Eq '(^|[:.])3050$'
}

if listening; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

"${sudo_cmd[@]}" install -d -o firebird -g firebird -m 0770 /run/firebird3.0
"${sudo_cmd[@]}" runuser -u firebird -- /usr/sbin/fbguard -daemon -forever \
  -pidfile /run/firebird3.0/firebird.pid

for _ in $(seq 1 100); do
  if listening; then
    exit 0
  fi
  sleep 0.1
done
echo "Der Firebird-Server lauscht nach 10 Sekunden noch nicht auf localhost:3050." >&2
echo "Siehe /var/log/firebird/firebird3.0.log" >&2
exit 1
