#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR: makes the Debian packages of the build, checks them with lintian
# (no error, no warning) and the system service with systemd-analyze, unpacks them into a
# scratch root and checks what an operator's station gets from them.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/dfsuite_*.deb)
data=$(ls "$work"/out/dfsuite-data_*_all.deb) || { echo "no dfsuite-data package of architecture all"; ls "$work/out"; exit 1; }
dbgsym=$(ls "$work"/out/dfsuite-dbgsym_*.ddeb) || { echo "no package of debugging symbols"; ls "$work/out"; exit 1; }
# Read whole before it is searched: grep -q stops at the first match, and a dpkg-deb still
# writing then dies of SIGPIPE, which pipefail would report as a missing dependency.
info=$(dpkg-deb --info "$deb")
grep -q '^ Depends: .*libqt6' <<<"$info" ||
    { echo "package declares no Qt dependency:"; echo "$info"; exit 1; }
fail=0
[[ $(dpkg-deb --field "$data" Architecture) == all ]] || { echo "dfsuite-data is not of architecture all"; fail=1; }
# Informational tags are allowed; every error or warning is a fault.
if ! lintian --no-cfg --fail-on error,warning "$deb" "$data" "$dbgsym" >"$work/lintian.log" 2>&1; then
    echo "lintian:"; cat "$work/lintian.log"; fail=1
fi
dpkg -x "$deb" "$work/root"
dpkg -x "$data" "$work/root"
root="$work/root/usr"
unit="$root/lib/systemd/system/dfsuite-server@.service"
if [[ ! -e "$unit" ]]; then
    echo "no system service in the package"; fail=1
else
    # The unit names /usr/bin/AzimarkServer, the program as packaged; verify it against the
    # unpacked one through a copy whose command is redirected there.
    mkdir -p "$work/units"
    sed "s|/usr/bin/AzimarkServer|$root/bin/AzimarkServer|" "$unit" >"$work/units/dfsuite-server@.service"
    if ! SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
            "$work/units/dfsuite-server@site.service" >"$work/verify.log" 2>&1 ||
        [[ -s "$work/verify.log" ]]; then
        echo "systemd-analyze verify:"; cat "$work/verify.log"; fail=1
    fi
fi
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
    [[ -s "$root/share/man/man1/$name.1.gz" ]] || { echo "no manual page for $name"; fail=1; }
done
[[ $(dpkg-deb --field "$deb" Description) != *$'\n'" ;"* ]] ||
    { echo "the description is a list:"; dpkg-deb --field "$deb" Description; fail=1; }
for d in "$root"/share/applications/*.desktop; do
    [[ -e "$d" ]] || { echo "no menu entries in the package"; fail=1; break; }
    desktop-file-validate "$d" || { echo "invalid: $d"; fail=1; }
    grep -q '^Keywords=.\+;$' "$d" || { echo "no keywords in $d"; fail=1; }
    icon=$(sed -n 's/^Icon=//p' "$d")
    [[ -e "$root/share/icons/hicolor/scalable/apps/$icon.svg" ]] || { echo "no icon $icon"; fail=1; }
done
# The programs that open a file named to them take it from the menu's "Open With", with every
# type they open.
while IFS='|' read -r name exec types; do
    d="$root/share/applications/$name.desktop"
    grep -qx "Exec=$exec" "$d" || { echo "$name's entry does not pass the file: $(grep ^Exec= "$d")"; fail=1; }
    for t in $types; do
        grep -q "^MimeType=\(.*;\)\?$t;" "$d" || { echo "$name's entry does not open $t"; fail=1; }
    done
done <<'TYPES'
Ledgerly|Ledgerly %f|text/x-log
Geoplate|Geoplate %f|image/png image/jpeg image/bmp image/tiff
TYPES
[[ -e "$root/share/dfsuite/Map/Sound Region.map" ]] || { echo "no demo map in the package"; fail=1; }
[[ -e "$root/share/dfsuite/scenarios/demo.json" ]] || { echo "no demo scenario in the package"; fail=1; }
[[ -e "$root/share/dfsuite/sounds/Site Down.wav" ]] || { echo "no alert sounds in the package"; fail=1; }
# The installed guide is the tree's, page for page and picture for picture.
if [[ ! -e "$root/share/doc/dfsuite/guide/index.html" ]]; then
    echo "no operator's guide in the package"; fail=1
elif ! diff -r "$source/doc/guide" "$root/share/doc/dfsuite/guide"; then
    echo "the packaged guide differs from doc/guide"; fail=1
fi
exit $fail
