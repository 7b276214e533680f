#!/usr/bin/env bash
# Builds a fuzzer with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs it for the given number of seconds (default 600) over a working copy of its seeds:
#
#   scripts/fuzz.sh [SECONDS] [filter | images | enciphered-images]
#
#   filter             texts parsed as filters over a receipt row; seeds tests/fuzz/corpus,
#                      findings in build/fuzz/findings/
#   images             damaged database files opened and read in every way
#                      (scripts/fuzz-images.sh runs both kinds); seeds
#                      tests/fuzz/images/receipt*.dbpr, findings in build/fuzz/image-findings/
#   enciphered-images  the same from tests/fuzz/images/enciphered*.dbpr: some ten times slower,
#                      as each opening derives the key anew, so kept apart from the plain files
#
# An input that runs longer than 10 s is a finding too. Replay one with the fuzzer and the file:
# build/fuzz/tests/fuzz/image_fuzzer FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
kind=${2:-filter}
case "$kind" in
  filter) target=filter_fuzzer seeds=(tests/fuzz/corpus/*) corpus=corpus findings=findings options=(-rss_limit_mb=4096) ;;
  images) target=image_fuzzer seeds=(tests/fuzz/images/receipt*.dbpr) corpus=image-corpus ;;&
  enciphered-images) target=image_fuzzer seeds=(tests/fuzz/images/enciphered*.dbpr) corpus=enciphered-image-corpus ;;&
  *images) findings=image-findings options=(-max_len=262144 -rss_limit_mb=2048) ;;
  *) echo "usage: scripts/fuzz.sh [SECONDS] [filter | images | enciphered-images]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKDB_SANITIZE=ON -DKDB_FUZZ=ON -DKDB_BUILD_TESTS=OFF
cmake --build "$build" --target "$target"

mkdir -p "$build/$corpus" "$build/$findings"
cp -n "${seeds[@]}" "$build/$corpus"/
# The image fuzzer writes each input out as a database file: a folder in memory keeps that fast.
scratch=$(mktemp -d "${XDG_RUNTIME_DIR:-/dev/shm}/fuzz.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C TZ=Europe/Prague TMPDIR="$scratch"
"$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 "${options[@]}" \
  -artifact_prefix="$build/$findings/" -print_final_stats=1 "$build/$corpus"
