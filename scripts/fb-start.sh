#!/usr/bin/env bash
# Starts the local Firebird 3 server without an init system and waits until it listens on
# localhost (port and pid file: common.sh). A server that already listens is left alone.
# Runs as root or through sudo.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

listening() {
  ss -ltnH 2>/dev/null | awk '{print $4}' | grep -Eq "(^|[:.])$fb_port\$"
}

if listening; then
  exit 0
fi

as_root install -d -o firebird -g firebird -m 0770 "$fb_run_dir"
as_root runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$fb_pidfile"

# A busy machine may take a while: the wait ends as soon as the server listens.
for _ in $(seq 1 300); do
  if listening; then
    exit 0
  fi
  sleep 0.1
done
echo "Der Firebird-Server lauscht nach 30 Sekunden noch nicht auf localhost:$fb_port." >&2
echo "Siehe /var/log/firebird/firebird3.0.log" >&2
exit 1
