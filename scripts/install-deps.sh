#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests, the benchmarks and the
# package need: librsvg2-bin draws the icons; a session bus (dbus), the checkers of desktop
# entries and AppStream files, man and lintian serve the tests and scripts/package.sh.
# Non-interactive; does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  qt6-base-dev qt6-serialport-dev libgl-dev fonts-dejavu-core
  libicu-dev zlib1g-dev libbz2-dev liblzma-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev
  poppler-utils
  clang libclang-rt-14-dev
  librsvg2-bin
  dbus desktop-file-utils appstream man-db lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
