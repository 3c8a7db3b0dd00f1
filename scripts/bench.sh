#!/usr/bin/env bash
# Runs the benchmarks on demand (never part of the tests), in order: the query layer against
# the raw client calls and SOCI, the catalogue seed against the same calls made plainly and
# one isql-fb script, and the template's placement by the server's restore against the local
# copy with its server check, and a whole setup over a network (round-trip times of 0 to
# 50 ms through a delaying proxy on the loopback) against the service manager's restore and
# user step. Arguments go to the first two programs (see their first lines of output); the
# placement and the network benchmark run their default rounds.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
QOR_WITH_BENCH=1 "$here/install-deps.sh"
"$here/fb-start.sh"
export_admin_login
cmake --preset bench -S "$top" >/dev/null
cmake --build --preset bench -j "$(nproc)"
"$top/build-bench/bench/query/qor_query_bench" "$@"
"$top/build-bench/bench/seed/qor_seed_bench" "$@"
"$top/build-bench/bench/placement/qor_placement_bench"
"$top/build-bench/bench/network/qor_network_bench"
