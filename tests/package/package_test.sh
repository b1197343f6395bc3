#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package build/qazmir_<version>_<arch>.deb: lintian finds no error and no
# warning that is not overridden, apt can resolve every dependency, and the programs unpacked from
# it run: their version is this build's, the installed qazmir-cli describes the corpus exactly as
# the build tree's does, and the desktop's validators accept the installed menu entry and metainfo.
# Usage: package_test.sh PACKAGE_DIR VERSION BUILD_TREE_CLI CORPUS_DIR
# Exits 77 (skipped) when there is no package of VERSION: scripts/package makes it.
set -euo pipefail

package_dir=$1
version=$2
build_cli=$3
corpus=$4
id=org.qazmir.Qazmir

deb=$package_dir/qazmir_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    echo "no package $deb: scripts/package makes it"
    exit 77
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Errors and warnings fail; the overrides shipped in the package say why each one left is wrong.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian rejects the package"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), not $version"
for dependency in fluid-soundfont-gm libfluidsynth3 librtmidi6 libcairo2 libqt6widgets6; do
    [[ ", $(field Depends)," == *", $dependency"[\ ,]* ]] ||
        fail "the package does not depend on $dependency: $(field Depends)"
done
# apt finds every dependency in the archive: its simulation starts from a system with no package
# installed, as if the machine were freshly made, so nothing this machine has already counts.
: >"$root/no-packages"
apt-get install --simulate -o Dir::State::status="$root/no-packages" "$(realpath "$deb")" \
    >"$root/apt.log" 2>&1 || { cat "$root/apt.log"; fail "apt cannot install the package"; }
grep -q "^Inst qazmir " "$root/apt.log" || fail "apt would not install the package: $(tail -3 "$root/apt.log")"

dpkg-deb --extract "$deb" "$root"
usr=$root/usr
for file in bin/qazmir bin/qazmir-cli share/man/man1/qazmir.1.gz share/man/man1/qazmir-cli.1.gz \
    share/doc/qazmir/copyright share/doc/qazmir/changelog.gz share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg \
    share/icons/hicolor/48x48/apps/$id.png; do
    [ -s "$usr/$file" ] || fail "the package has no $file"
done

[ "$("$usr/bin/qazmir-cli" --version)" = "qazmir-cli $version" ] ||
    fail "the installed qazmir-cli is not version $version"
[ "$(QT_QPA_PLATFORM=offscreen "$usr/bin/qazmir" --version)" = "Qazmir $version" ] ||
    fail "the installed qazmir is not version $version"

# The installed program reads every corpus file, the damaged ones included, as the build tree's
# does: the same description and the same exit status.
described=0
for song in "$corpus"/*.mid "$corpus"/*.kar; do
    [ -f "$song" ] || continue
    expected=$("$build_cli" describe "$song" 2>&1; echo "exit $?")
    actual=$("$usr/bin/qazmir-cli" describe "$song" 2>&1; echo "exit $?")
    [ "$actual" = "$expected" ] || fail "the installed qazmir-cli describes $(basename "$song") otherwise"
    described=$((described + 1))
done
[ "$described" -gt 0 ] || fail "no corpus file in $corpus"

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "desktop-file-validate rejects the menu entry"
appstreamcli validate --no-net --strict "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo's release is not version $version"
zcat "$usr/share/doc/qazmir/changelog.gz" | head -1 | grep -qF "qazmir ($version) " ||
    fail "the changelog's newest entry is not version $version"

echo "checked $deb: $described corpus files described alike"
[ "$failures" -eq 0 ]
