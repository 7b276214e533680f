#!/usr/bin/env bash
# Sets up, builds (optimised) and starts the program. Arguments are passed to it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDB_BUILD_TESTS=OFF
cmake --build "$build" --target kdb

# The receipt window is not built yet: start the database tool and show what it can do.
if [ $# -eq 0 ]; then
  set -- --help
fi
exec "$build/src/tools/kdb/kdb" "$@"
