#!/usr/bin/env bash
# Builds the Debian package in build-package (an optimised build without
# sanitizers), unpacks it into a scratch root and runs the installed command
# line from there; checks the package's dependencies, the desktop entry, the
# icons, the manual pages and the documentation, and runs lintian on it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package

echo "== package: build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRPK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target rpk2kvd rpk2kvd-cli rpk_man_page rpk_guide
rm -f "$build"/rpk2kvd_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -nE 's/^set\(RPK_VERSION ([0-9.]+)\)$/\1/p' cmake/Version.cmake)
deb=$build/rpk2kvd_${version}_amd64.deb
[ -f "$deb" ] || { echo "package: no $deb" >&2; exit 1; }
echo "== package: $deb"

# lintian: not a single error or warning (its notes at the level of
# information, such as the hardening flags, are not findings of the package).
echo "== package: lintian"
lintian --fail-on error,warning "$deb" 2>/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
fail() { echo "package: $*" >&2; exit 1; }

# Dependencies: the Qt 6 libraries found by dpkg-shlibdeps, Qt's Japanese
# texts and a Japanese face; all of them satisfiable on this system.
depends=$(dpkg-deb -f "$deb" Depends)
echo "   Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/^ *([^ ]+).*/\1/')
for wanted in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libc6 qt6-translations-l10n fonts-vlgothic; do
  grep -qx "$wanted" <<<"$names" || fail "Depends lacks $wanted"
done
dpkg --simulate --install "$deb" >/dev/null 2>"$work/simulate" || { cat "$work/simulate"; fail "dependencies not satisfiable"; }

# The installed command line, run from the scratch root.
cli=$root/usr/bin/rpk2kvd-cli
[ "$("$cli" --version)" = "rpk2kvd-cli $version" ] || fail "wrong version: $("$cli" --version)"
cp tests/data/calendar.rpk "$work/"
"$cli" "$work/calendar.rpk"
cmp "$work/calendar.kvd" tests/data/calendar.kvd || fail "conversion differs from tests/data/calendar.kvd"
# Out of memory for one file (a 64 MB line under a 48 MB address-space limit)
# fails that file alone. Only this optimised build can run it: the sanitizer
# builds reserve far more address space than any such limit.
head -c $((64 << 20)) /dev/zero | tr '\0' x >"$work/big.rpk"
status=0
rm "$work/calendar.kvd"  # a target that already holds the result would be left alone
(ulimit -v 49152; "$cli" "$work/big.rpk" "$work/calendar.rpk") 2>"$work/oom.err" || status=$?
[ "$status" = 1 ] || fail "out of memory: exit code $status"
[ "$(cat "$work/oom.err")" = "rpk2kvd-cli: $work/big.rpk: メモリが不足しています。
rpk2kvd-cli: 変換 1 件、スキップ 0 件、失敗 1 件" ] ||
  fail "out of memory: $(cat "$work/oom.err")"
[ ! -e "$work/big.kvd" ] || fail "out of memory: a target was written"
cmp "$work/calendar.kvd" tests/data/calendar.kvd || fail "out of memory: the next file differs"
[ -x "$root/usr/bin/rpk2kvd" ] || fail "no window program"
if ldd "$root/usr/bin/rpk2kvd" | grep -q 'not found'; then fail "window program lacks libraries"; fi

# Desktop entry and icons.
desktop-file-validate "$root/usr/share/applications/rpk2kvd.desktop"
# A file opened with the program from the file manager reaches its box.
grep -qx 'Exec=rpk2kvd %f' "$root/usr/share/applications/rpk2kvd.desktop" ||
  fail "the desktop entry does not pass the file"
for size in 32 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/rpk2kvd.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon"
done

# Manual pages: render without a single warning, with the version filled in.
for name in rpk2kvd-cli rpk2kvd; do
  page=$root/usr/share/man/man1/$name.1.gz
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/man.txt" 2>"$work/man.err"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "manual page $name: warnings"; }
  grep -q 'ファイルがありません' "$work/man.txt" || fail "manual page $name lacks the messages"
  grep -q "rpk2kvd $version" "$work/man.txt" || fail "manual page $name lacks the version"
  zcat "$page" | groff -ww -man -Tutf8 -k >/dev/null 2>"$work/groff.err"
  [ ! -s "$work/groff.err" ] || { cat "$work/groff.err"; fail "manual page $name: groff warnings"; }
done

# The documentation: the guide (and its HTML) and the notices as in the source tree, the
# licence in the copyright file, the changelog of this version.
doc=$root/usr/share/doc/rpk2kvd
cmp -s "$doc/guide-ja.md" docs/guide-ja.md || fail "the guide differs from docs/guide-ja.md"
# Beside it the same guide as a page for the browser, made from it.
grep -q '<meta charset="utf-8">' "$doc/guide-ja.html" || fail "guide-ja.html lacks its charset"
/usr/bin/python3 packaging/guide-html.py docs/guide-ja.md "$work/guide-ja.html"
cmp -s "$doc/guide-ja.html" "$work/guide-ja.html" || fail "guide-ja.html is not made from docs/guide-ja.md"
cmp -s "$doc/THIRD-PARTY-NOTICES.txt" THIRD-PARTY-NOTICES.txt || fail "the notices differ"
grep -q '^License: Expat$' "$doc/copyright" || fail "copyright lacks the licence"
zcat "$doc/changelog.gz" | head -1 | grep -q "^rpk2kvd ($version) " || fail "changelog lacks version $version"

echo "== package: installed programs run from a scratch root"
