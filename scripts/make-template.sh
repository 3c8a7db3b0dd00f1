#!/usr/bin/env bash
# make-template.sh SCHEMA.sql OUT.gdb: builds the template database with isql-fb's embedded
# engine, and its backup OUT.fbk (gbak) beside it, which the server restores when it places
# the database itself.
# make-template.sh --seed SEEDER EMPTY.gdb OUT.gdb: the seeded template, a copy of the empty
# one into which SEEDER (the build's seed-template program) registers the starting keyword
# catalogue, and its backup OUT.fbk.
# No server and no password are needed, and no sudo: the engine keeps its lock files in a
# private folder (FIREBIRD_LOCK) instead of the shared /tmp/firebird. The files belong to the
# caller; they are readable by all, as program data is. A wrong call gets the usage and status 2.
set -euo pipefail

usage() {
  echo "usage: $0 SCHEMA.sql OUT.gdb" >&2
  echo "       $0 --seed SEEDER EMPTY.gdb OUT.gdb" >&2
  exit 2
}
if [ "${1:-}" = --seed ]; then
  [ $# -eq 4 ] || usage
  [ -x "$2" ] || { echo "$0: $2 is not an executable program" >&2; exit 2; }
  [ -f "$3" ] || { echo "$0: $3 does not exist" >&2; exit 2; }
else
  [ $# -eq 2 ] || usage
  [ -f "$1" ] || { echo "$0: $1 does not exist" >&2; exit 2; }
fi
case ${!#} in
  *.gdb) ;;
  *) echo "$0: the output must end in .gdb (its backup goes beside it as .fbk)" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lock"
export FIREBIRD_LOCK=$work/lock

if [ "$1" = --seed ]; then
  seeder=$2
  empty=$3
  out=$4
  cp "$empty" "$work/db.gdb"
  chmod 0644 "$work/db.gdb"
  "$seeder" "$work/db.gdb"
else
  schema=$1
  out=$2
  {
    echo "SET SQL DIALECT 1;"
    echo "CREATE DATABASE '$work/db.gdb' USER 'SYSDBA' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1252;"
    cat "$schema"
  } > "$work/schema.sql"
  isql-fb -q -bail -i "$work/schema.sql"
fi
backup=${out%.gdb}.fbk

gbak -b -user SYSDBA "$work/db.gdb" "$work/db.fbk"
chmod 0644 "$work/db.gdb" "$work/db.fbk"
mkdir -p "$(dirname "$out")"
mv -f "$work/db.gdb" "$out.tmp"
mv -f "$work/db.fbk" "$backup.tmp"
mv -f "$out.tmp" "$out"
mv -f "$backup.tmp" "$backup"
