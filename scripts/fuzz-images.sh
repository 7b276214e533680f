#!/usr/bin/env bash
# Builds the database-image fuzzer with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for the given number of seconds (default 1800) over a
# working copy of the seed images (tests/fuzz/images). An input that runs longer than 10 s is a
# finding too (a page chain that loops). Findings are written to build/fuzz/image-findings/;
# replay one with: build/fuzz/tests/fuzz/image_fuzzer FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1800}

./scripts/install-deps.sh
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKDB_SANITIZE=ON -DKDB_FUZZ=ON -DKDB_BUILD_TESTS=OFF
cmake --build "$build" --target image_fuzzer

corpus="$build/image-corpus"
mkdir -p "$corpus" "$build/image-findings"
cp -n tests/fuzz/images/*.dbpr "$corpus"/
# Each input is written out as a database file: a folder in memory keeps that fast.
scratch=$(mktemp -d "${XDG_RUNTIME_DIR:-/dev/shm}/image-fuzz.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C TZ=Europe/Prague TMPDIR="$scratch"
"$build/tests/fuzz/image_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
  -artifact_prefix="$build/image-findings/" -print_final_stats=1 "$corpus"
