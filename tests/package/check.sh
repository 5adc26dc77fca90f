#!/usr/bin/env bash
# Checks a Debian package of the Pomfi Translator: lintian finds no error and
# no warning; unpacked, both programs run (with no display) and print the
# package's version, which the man pages and the metadata's newest release
# carry as well; the binaries are hardened; metadata and desktop entry pass
# their validators.
# Usage: check.sh PACKAGE.deb
set -euo pipefail
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "pomfi-translator_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "package name $(basename "$deb") for version $version"

echo "--- lintian"
lintian --fail-on error,warning --pedantic --display-info "$deb" || fail "lintian"

echo "--- unpacked"
dpkg-deb -x "$deb" "$root"
for program in pomfi pomfi-translator; do
    got=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/$program" --version) ||
        fail "$program --version: status $?"
    [ "$got" = "$program (Pomfi Translator) $version" ] || fail "$program --version printed '$got'"
    readelf -lW "$root/usr/bin/$program" | grep -q GNU_RELRO || fail "$program: no RELRO"
    readelf -d "$root/usr/bin/$program" | grep -q 'FLAGS.*BIND_NOW' || fail "$program: not bound now"
    [ "$(zcat "$root/usr/share/man/man1/$program.1.gz" | sed -n 's/^\.TH .*"Pomfi Translator \([^"]*\)".*/\1/p')" = "$version" ] ||
        fail "$program.1: not version $version"
done

metainfo=$root/usr/share/metainfo/org.example.pomfi_translator.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"
# The homepage and screenshot addresses are placeholders that do not resolve,
# so the validator stays offline; every other finding, pedantic ones too,
# counts.
findings=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" | grep -E '^[EWIP]: ' || true)
[ -z "$findings" ] || fail "appstreamcli: $findings"
desktop-file-validate "$root/usr/share/applications/org.example.pomfi_translator.desktop" || fail "desktop entry"

if [ "$failures" -ne 0 ]; then
    echo "$failures package checks failed"
    exit 1
fi
echo "package $deb: all checks passed"
