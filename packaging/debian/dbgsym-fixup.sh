#!/usr/bin/env bash
# dbgsym-fixup.sh PACKAGE.ddeb: puts right what CPack's debugging-symbols package gets wrong.
# Its md5sums name the files by their path in the build folder (dpkg --verify would report
# each one missing), the split-off symbol files keep the programs' execute bits, and it has no
# documentation folder: as in the distribution's own symbol packages, that is a link to the
# programs' one, whose copyright and changelog it shares.
set -euo pipefail
ddeb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -R "$ddeb" "$work/pkg"
root="$work/pkg"
name=$(dpkg-deb -f "$ddeb" Package)
main=${name%-dbgsym}
find "$root/usr/lib/debug" -type f -name '*.debug' -exec chmod 0644 {} +
mkdir -p "$root/usr/share/doc"
ln -sfn "$main" "$root/usr/share/doc/$name"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz -b "$root" "$ddeb" >/dev/null
