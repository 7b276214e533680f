#!/usr/bin/env bash
# Builds the filter fuzzer with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# it for the given number of seconds (default 600) over a working copy of the seed corpus.
# Findings are written to build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

./scripts/install-deps.sh
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKDB_SANITIZE=ON -DKDB_FUZZ=ON -DKDB_BUILD_TESTS=OFF
cmake --build "$build" --target filter_fuzzer

corpus="$build/corpus"
mkdir -p "$corpus" "$build/findings"
cp -n tests/fuzz/corpus/* "$corpus"/
export LC_ALL=C TZ=Europe/Prague
"$build/tests/fuzz/filter_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$build/findings/" -print_final_stats=1 "$corpus"
