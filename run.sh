#!/usr/bin/env bash
# Sets up, builds (optimised) and starts the receipt window through the host program lhutnik.
#   ./run.sh                         opens the window (needs a display)
#   ./run.sh --screenshot FILE.png   shows it offscreen, saves a picture of it and exits
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDB_BUILD_TESTS=OFF
cmake --build "$build" --target lhutnik_host lhutnik

bin="$root/$build/bin"
data="$bin/database"
# The window never creates its files: the first run gets empty database files (the tables are
# kept in memory in this build) and a list of subcategories.
mkdir -p "$data"
for file in "zboží.dbpr" "EAN.dbpr"; do
  [ -e "$data/$file" ] || : > "$data/$file"
done
[ -e "$data/podkat.prf" ] || printf 'Mléčné výrobky\r\nPečivo\r\nUzeniny\r\n' > "$data/podkat.prf"

# A picture file named relative to where run.sh was called from.
args=("$@")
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

# The catalog is ./database/EAN.dbpr relative to the current directory: start beside it.
cd "$bin"
export LHUTNIK_SAMPLE_DATA=1
exec ./lhutnik "${args[@]}"
