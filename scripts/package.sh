#!/usr/bin/env bash
# Builds the Debian package build/package/lhutnik_VERSION_amd64.deb (optimised, stripped, its
# dependencies computed by dpkg-shlibdeps) and checks it: the menu entry with
# desktop-file-validate, the AppStream file with appstreamcli, the package with lintian (an
# error fails). Install it with: sudo apt install ./build/package/lhutnik_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKDB_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" --target lhutnik_host lhutnik kdb lhutnik_packaging_files
rm -f "$build"/lhutnik_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/lhutnik_*_amd64.deb)
./scripts/check-package.sh "$deb"
echo "Built $deb"
