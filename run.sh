#!/usr/bin/env bash
# Sets up, builds (optimised) and starts the receipt window through the host program lhutnik.
#   ./run.sh                         opens the window (needs a display)
#   ./run.sh --samples               the same, with sample rows put into tables still empty
#   ./run.sh --screenshot FILE.png   shows it offscreen, saves a picture of it and exits
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDB_BUILD_TESTS=OFF
cmake --build "$build" --target lhutnik_host lhutnik

bin="$root/$build/bin"
# The data folder database/ beside the program, named so that a first run makes it there and
# not in the user's own data folder.
data=(--data "$bin/database")
args=("$@")
setup=(--setup-data)
if [ "${#args[@]}" -ge 1 ] && [ "${args[0]}" = "--samples" ]; then
  setup+=(--samples)
  args=("${args[@]:1}")
fi
# The window never creates its files: the data folder beside the program gets what it lacks.
(cd "$bin" && ./lhutnik "${data[@]}" "${setup[@]}")

# A picture file named relative to where run.sh was called from.
if [ "${#args[@]}" -eq 2 ] && [ "${args[0]}" = "--screenshot" ]; then
  case "${args[1]}" in
    /*) ;;
    *) args[1]="$root/${args[1]}" ;;
  esac
fi

if [ "${#args[@]}" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<MSG
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the receipt window
cannot open. Start it on a desktop session with ./run.sh, or save a picture of it with

  ./run.sh --screenshot receipt-window.png
MSG
  exit 0
fi

cd "$bin"
exec ./lhutnik "${data[@]}" "${args[@]}"
