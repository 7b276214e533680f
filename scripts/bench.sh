#!/usr/bin/env bash
# Builds the benchmarks optimised (Release, no sanitizers, tests left out) in build/bench and
# runs them. Arguments go to every benchmark executable (for example --benchmark_filter=Integer).
# It also builds kdb_receipt_fill FOLDER ROWS, which fills a receipt database for trying things
# on a large table, lhutnik_report_bench FILE DATE, which reads the report of what expires on
# such a file, and lhutnik_expiry_bench FOLDER DATE, which times the window's counts of what
# expires and its Lhůty dialog; they need a filled file and are not run here.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDB_SANITIZE=OFF -DKDB_BUILD_TESTS=OFF \
  -DKDB_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target kdb_btree_bench kdb_table_bench kdb_commit_bench kdb_cursor_bench kdb_cipher_bench \
  kdb_receipt_fill lhutnik_report_bench lhutnik_expiry_bench
for bench in build/bench/bench/kdb_*_bench; do
  echo "== $(basename "$bench")"
  LC_ALL=C LANG= TZ=Europe/Prague "$bench" "$@"
done
