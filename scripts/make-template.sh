#!/usr/bin/env bash
# make-template.sh SCHEMA.sql OUT.gdb: builds the template database with isql-fb's embedded
# engine, and its backup OUT.fbk (gbak) beside it, which the server restores when it places
# the database itself. No server and no password are needed, and no sudo: the engine keeps
# its lock files in a private folder (FIREBIRD_LOCK) instead of the shared /tmp/firebird.
# Both files belong to the caller; they are readable by all, as program data is.
set -euo pipefail
schema=$1
out=$2
backup=${out%.gdb}.fbk

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lock"
export FIREBIRD_LOCK=$work/lock
{
  echo "SET SQL DIALECT 1;"
  echo "CREATE DATABASE '$work/emtpy.gdb' USER 'SYSDBA' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;"
  cat "$schema"
} > "$work/schema.sql"

isql-fb -q -bail -i "$work/schema.sql"
gbak -b -user SYSDBA "$work/emtpy.gdb" "$work/emtpy.fbk"
chmod 0644 "$work/emtpy.gdb" "$work/emtpy.fbk"
mkdir -p "$(dirname "$out")"
mv -f "$work/emtpy.gdb" "$out.tmp"
mv -f "$work/emtpy.fbk" "$backup.tmp"
mv -f "$out.tmp" "$out"
mv -f "$backup.tmp" "$backup"
