#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what a desktop finds there: both programs,
# the menu entry, the icon at every size, the metainfo, and that the desktop's own validators accept
# the two text files.
# Usage: install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail

cmake=$1
build=$2
version=$3
id=org.qazmir.Qazmir

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
for file in bin/qazmir bin/qazmir-cli $desktop $metainfo share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/qazmir.1.gz share/man/man1/qazmir-cli.1.gz share/doc/qazmir/copyright \
    share/doc/qazmir/changelog.gz; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for program in qazmir qazmir-cli; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
# The manual pages read cleanly and carry this build's version.
for page in qazmir qazmir-cli; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man finds faults in $page.1: $warnings"
    zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH .*\"Qazmir $version\"" ||
        fail "$page.1 does not name version $version"
done

# A theme looks an icon up by its folder's size, so each PNG must be as large as its folder says.
png_side() {
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    local width=$((b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]))
    local height=$((b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]))
    echo "${width}x$height"
}
for size in 16 22 24 32 48 64 128 256; do
    png=share/icons/hicolor/${size}x$size/apps/$id.png
    if [ ! -s "$prefix/$png" ]; then
        fail "$png is not installed"
    elif [ "$(png_side "$prefix/$png")" != "${size}x$size" ]; then
        fail "$png is $(png_side "$prefix/$png"), not ${size}x$size"
    fi
done

desktop-file-validate "$prefix/$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net --strict "$prefix/$metainfo" || fail "appstreamcli rejects $metainfo"
# The tree check also finds the desktop entry that the metainfo launches.
appstreamcli validate-tree --no-net --strict "$prefix" || fail "appstreamcli rejects the installed tree"

# The menu entry starts an installed program with the installed icon; the metainfo carries this
# build's version.
key() { sed -n "s/^$1=//p" "$prefix/$desktop"; }
exec_program=$(key Exec | cut -d' ' -f1)
[ -x "$prefix/bin/$exec_program" ] || fail "Exec names $exec_program, which is not installed"
[ -s "$prefix/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] ||
    fail "Icon names $(key Icon), which is not installed"
grep -q "<release version=\"$version\"" "$prefix/$metainfo" ||
    fail "the metainfo's release is not version $version"

# The installed programs run from their new place. The song is the smallest there is: one track
# holding only its end.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\4\0\377\57\0' >"$prefix/empty.mid"
described=$("$prefix/bin/qazmir-cli" describe "$prefix/empty.mid") || true
[[ $described == "song format=0 trackCount=1 "* ]] ||
    fail "the installed qazmir-cli does not describe a song"
[ "$(QT_QPA_PLATFORM=offscreen "$prefix/bin/qazmir" --version)" = "Qazmir $version" ] ||
    fail "the installed qazmir does not report version $version"

# No MIME package is installed because shared-mime-info gives audio/midi all three patterns; if it
# ever stops doing so, a package adding the missing glob is needed.
for pattern in '*.mid' '*.midi' '*.kar'; do
    grep -qE "^[0-9]+:audio/midi:\\$pattern\$" /usr/share/mime/globs2 ||
        fail "shared-mime-info no longer maps $pattern to audio/midi"
done

[ "$failures" -eq 0 ]
