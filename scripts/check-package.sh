#!/usr/bin/env bash
# Checks a built lhutnik package: its menu entry (desktop-file-validate), its AppStream file
# (appstreamcli validate) and the package itself (lintian; errors fail, warnings are shown).
#   scripts/check-package.sh DEB
set -euo pipefail
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/cz.lhutnik.Lhutnik.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/cz.lhutnik.Lhutnik.metainfo.xml"
lintian --fail-on error --no-tag-display-limit "$deb"
