#!/usr/bin/env bash
# Runs the model test (tests/model: random changes, views, reopenings, a second and a killed
# process on a table, compared with a model after every step and checked with kdb check) with new
# random seeds for the given number of seconds (default 600), in the sanitizer build of ./test.sh.
# Stops at the first failure and prints its seed, its step and the command that replays it.
#   scripts/model-test.sh [SECONDS] [STEPS PER SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
steps=${2:-150}

build=build/test
if [ ! -f "$build/build.ninja" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKDB_SANITIZE=ON -DKDB_BUILD_TESTS=ON -DKDB_WERROR=ON
fi
cmake --build "$build" --target kdb_model_test
test_program=$build/tests/model/kdb_model_test

export LC_ALL=C LANG= TZ=Europe/Prague
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
end=$((SECONDS + seconds))
runs=0
total_steps=0
while [ "$SECONDS" -lt "$end" ]; do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  if ! "$test_program" --seed "$seed" --steps "$steps" >"$build/model-test.log" 2>&1; then
    cat "$build/model-test.log"
    echo "model test: seed $seed fails; replay with $test_program --seed $seed --steps $steps --trace"
    exit 1
  fi
  runs=$((runs + 1))
  total_steps=$((total_steps + $(sed -n 's/.*, \([0-9]*\) steps,.*/\1/p' "$build/model-test.log")))
done
echo "model test: $runs seeds, $total_steps steps, the table equaled the model after each"
