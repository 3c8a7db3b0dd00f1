#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with the address and undefined-behaviour
# sanitizers, asserts on) in build-fuzz/ and runs each from a copy of its seeds in
# tests/fuzz/corpus/ for SECONDS seconds (60 unless given). A finding fails the script: the
# target's report is on standard error, the input that found it in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "Aufruf: scripts/fuzz.sh [SEKUNDEN]" >&2; exit 2 ;; esac

QOR_WITH_FUZZ=1 "$here/install-deps.sh"
cd "$top"
cmake --preset fuzz >/dev/null
targets=()
for seeds in "$top"/tests/fuzz/corpus/*/; do
  targets+=("fuzz_$(basename "$seeds")")
done
build_args=()
for t in "${targets[@]}"; do build_args+=(--target "$t"); done
cmake --build --preset fuzz -j "$(nproc)" "${build_args[@]}"

findings=$top/build-fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  mkdir "$work/$name"
  cp "$top/tests/fuzz/corpus/$name"/* "$work/$name/"
  echo "== $t: $seconds s"
  if ! "$top/build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work/$name" </dev/null >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    echo "$t: Befund, siehe $findings/" >&2
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$name.log" | tail -n 2 || true
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "== Fuzzing: ${#targets[@]} Ziele je $seconds s ohne Befund"

