#!/usr/bin/env bash
# Runs the differential test of index walks (every filter must select the same rows through
# an index as by testing every row, and every index order must hold) with new random seeds for
# the given number of seconds (default 600), in the sanitizer build of ./test.sh. Stops at the
# first failure and prints its seed; KDB_INDEX_AGREEMENT_SEED=N replays it.
#   scripts/index-agreement.sh [SECONDS] [FILTERS PER SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
filters=${2:-2000}

build=build/test
if [ ! -d "$build" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKDB_SANITIZE=ON -DKDB_BUILD_TESTS=ON
fi
cmake --build "$build" --target kdb_index_agreement_test
test_program=$(find "$build" -type f -name kdb_index_agreement_test -perm -u+x | head -n 1)

export LC_ALL=C LANG= TZ=Europe/Prague
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
end=$((SECONDS + seconds))
runs=0
while [ "$SECONDS" -lt "$end" ]; do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  if ! KDB_INDEX_AGREEMENT_SEED=$seed KDB_INDEX_AGREEMENT_FILTERS=$filters "$test_program" >"$build/index-agreement.log" 2>&1; then
    cat "$build/index-agreement.log"
    echo "index agreement: seed $seed fails; replay with KDB_INDEX_AGREEMENT_SEED=$seed KDB_INDEX_AGREEMENT_FILTERS=$filters $test_program"
    exit 1
  fi
  runs=$((runs + 1))
done
echo "index agreement: $runs seeds of $filters filters each, no disagreement"
