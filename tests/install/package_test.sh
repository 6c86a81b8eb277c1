#!/usr/bin/env bash
# package_test.sh BUILD_DIR: makes the Debian package of the build, unpacks it into a scratch
# root and checks what an operator's station gets from it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
# Read whole before it is searched: grep -q stops at the first match, and a dpkg-deb still
# writing then dies of SIGPIPE, which pipefail would report as a missing dependency.
info=$(dpkg-deb --info "$deb")
grep -q '^ Depends: .*libqt6' <<<"$info" ||
    { echo "package declares no Qt dependency:"; echo "$info"; exit 1; }
dpkg -x "$deb" "$work/root"
root="$work/root/usr"
fail=0
# Every program the build made is in the package, runs from there and says its version.
for exe in "$build"/bin/*; do
    name=$(basename "$exe")
    case "$name" in
    Azimark | AzimarkServer | Quorin | Geoplate | Chanload | Dialset | Ledgerly | dfsim) ;;
    *) continue ;;
    esac
    if [[ ! -x "$root/bin/$name" ]]; then
        echo "missing from the package: bin/$name"; fail=1; continue
    fi
    out=$(XDG_DATA_HOME="$work/data" "$root/bin/$name" --version 2>&1) || { echo "$name --version failed: $out"; fail=1; }
    [[ "$out" == "$name "* ]] || { echo "$name --version said: $out"; fail=1; }
    [[ -s "$root/share/man/man1/$name.1" ]] || { echo "no manual page for $name"; fail=1; }
done
for d in "$root"/share/applications/*.desktop; do
    [[ -e "$d" ]] || { echo "no menu entries in the package"; fail=1; break; }
    desktop-file-validate "$d" || { echo "invalid: $d"; fail=1; }
    icon=$(sed -n 's/^Icon=//p' "$d")
    [[ -e "$root/share/icons/hicolor/scalable/apps/$icon.svg" ]] || { echo "no icon $icon"; fail=1; }
done
[[ -e "$root/share/dfsuite/Map/Sound Region.map" ]] || { echo "no demo map in the package"; fail=1; }
[[ -e "$root/share/dfsuite/scenarios/demo.json" ]] || { echo "no demo scenario in the package"; fail=1; }
[[ -e "$root/share/dfsuite/sounds/Site Down.wav" ]] || { echo "no alert sounds in the package"; fail=1; }
[[ -e "$root/share/doc/dfsuite/guide/index.html" ]] || { echo "no operator's guide in the package"; fail=1; }
exit $fail
