#!/usr/bin/env bash
# Runs the database-image fuzzer for the given number of seconds (default 1800): five sixths of
# them on the plain seed files, the rest on the enciphered ones (see scripts/fuzz.sh).
set -euo pipefail
seconds=${1:-1800}
"$(dirname "$0")/fuzz.sh" $((seconds - seconds / 6)) images
"$(dirname "$0")/fuzz.sh" $((seconds / 6)) enciphered-images
