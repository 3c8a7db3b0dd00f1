#!/usr/bin/env bash
# make-template.sh SCHEMA.sql OUT.gdb: builds the template database with isql-fb's embedded
# engine (no server, no password needed; the engine wants root or the firebird group, so an
# ordinary user goes through sudo). The result belongs to the caller and is world-readable,
# so that the setup's byte copy can read it.
set -euo pipefail
schema=$1
out=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
{
  echo "SET SQL DIALECT 1;"
  echo "CREATE DATABASE '$work/emtpy.gdb' USER 'SYSDBA' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;"
  cat "$schema"
} > "$work/schema.sql"

run=()
if [ "$(id -u)" -ne 0 ] && ! id -nG | grep -qw firebird; then
  run=(sudo)
fi
"${run[@]}" isql-fb -q -bail -i "$work/schema.sql"
"${run[@]}" chown "$(id -u):$(id -g)" "$work/emtpy.gdb"
chmod 0644 "$work/emtpy.gdb"
mkdir -p "$(dirname "$out")"
mv -f "$work/emtpy.gdb" "$out.tmp"
mv -f "$out.tmp" "$out"
