#!/usr/bin/env bash
# package_test.sh SOURCE BUILD - scripts/package makes the Debian package from BUILD (lintian
# finds no errors), dpkg installs it on this machine, the installed tavrel plays from an empty
# folder refresh for refresh as the build's own does, its desktop entry, icon, manual pages and
# AppStream record are in place and valid, and dpkg removes it all again. Needs root and dpkg.
set -euo pipefail
source_dir=$1
build=$2
skip() {
    echo "package_test: $1; skipped"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null || skip "there is no dpkg"
if dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q "ok installed"; then
    skip "a tavrel package is installed on this machine already, and the test would remove it"
fi
work=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then dpkg -r tavrel >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

package=$("$source_dir/scripts/package" --build "$build" | tail -n 1)
[[ $(basename "$package") =~ ^tavrel_[0-9.]+_amd64\.deb$ ]] || {
    echo "the package is named $package"
    exit 1
}
dpkg -i "$package" >"$work/dpkg.log" 2>&1 || {
    cat "$work/dpkg.log"
    echo "dpkg -i failed"
    exit 1
}
installed=true

failed=0
fail() {
    echo "FAILED: $1"
    failed=1
}
[ "$(command -v tavrel)" = /usr/bin/tavrel ] || fail "tavrel is not /usr/bin/tavrel"
[ -x /usr/bin/tavrel-setup ] || fail "no /usr/bin/tavrel-setup"

# From an empty folder: the installed data, the same refreshes as the build's.
mkdir "$work/empty"
(cd "$work/empty" && /usr/bin/tavrel --frames frames --to 2) >"$work/run.log" 2>&1 ||
    fail "the installed tavrel failed: $(tail -n 3 "$work/run.log")"
grep -q "playing from /usr/share/tavrel" "$work/run.log" ||
    fail "it did not say it plays from /usr/share/tavrel"
"$build/bin/tavrel" --data "$build/data" --frames "$work/reference" --to 2 >/dev/null 2>&1
[ "$(cd "$work/empty/frames" && sha256sum frame-*.png)" = \
  "$(cd "$work/reference" && sha256sum frame-*.png)" ] ||
    fail "the installed tavrel's frames differ from the build's"

desktop=/usr/share/applications/org.tavrel.tavrel.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate complains about $desktop"
grep -qx "Exec=tavrel" "$desktop" || fail "the desktop entry does not start tavrel"
[ -f /usr/share/icons/hicolor/256x256/apps/org.tavrel.tavrel.png ] || fail "no icon"
appstreamcli validate --no-net /usr/share/metainfo/org.tavrel.tavrel.metainfo.xml \
    >"$work/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$work/appstream.log")"
[ "$(man -w tavrel)" = /usr/share/man/man6/tavrel.6.gz ] || fail "man -w tavrel: $(man -w tavrel)"
env MANWIDTH=80 MANPAGER=cat man tavrel 2>/dev/null | grep -q -- "--frames DIR" ||
    fail "man tavrel does not describe --frames"
env MANPAGER=cat man tavrel-setup 2>/dev/null | grep -q -- "--device" ||
    fail "man tavrel-setup does not describe --device"

dpkg -r tavrel >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
installed=false
for path in /usr/bin/tavrel /usr/lib/tavrel /usr/share/tavrel "$desktop"; do
    [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done
[ "$failed" -eq 0 ] && echo "package_test: $(basename "$package") installs, plays and goes"
exit "$failed"
