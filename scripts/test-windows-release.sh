#!/usr/bin/env bash
# The Windows release files: builds them (the package target of the windows
# preset) and checks them under Wine.
# - The zip holds exactly the folder rpk2kvd-VERSION with the two programs,
#   the guide (UTF-8 with a byte order mark, CR LF), the licence and the
#   notices; its command line converts a golden file.
# - The installer, in a scratch prefix of its own (build-windows/wine-msi,
#   made afresh, so that the tests' prefix never sees an installation):
#   installs per machine into Program Files\rpk2kvd with the Start-menu
#   shortcut and the entry in the installed programs (version, publisher,
#   icon); the installed command line says the version and converts; a newer
#   version replaces it; removal leaves no program file behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
version=$(sed -nE 's/^set\(RPK_VERSION ([0-9.]+)\)$/\1/p' cmake/Version.cmake)
[ -n "$version" ] || { echo "no RPK_VERSION in cmake/Version.cmake" >&2; exit 1; }
zip=build-windows/rpk2kvd-$version-windows-x64.zip
msi=build-windows/rpk2kvd-$version-windows-x64.msi
title="るぺこデータ → Kestavoデータ変換"
msi_prefix=$root/build-windows/wine-msi

echo "== Windows release: build the zip and the installer"
cmake --preset windows >/dev/null
rm -f "$zip" "$msi"
cmake --build --preset windows --target package

work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$msi_prefix scripts/wine-run.sh --stop
  scripts/wine-run.sh --stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "Windows release: $*" >&2; exit 1; }

echo "== Windows release: $zip"
expected=$(printf '%s\n' "rpk2kvd-$version/" rpk2kvd.exe rpk2kvd-cli.exe guide-ja.txt LICENSE.txt \
  THIRD-PARTY-NOTICES.txt | sed "2,\$s|^|rpk2kvd-$version/|" | sort)
listed=$(unzip -Z1 "$zip" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
unzip -q "$zip" -d "$work/zip"
folder=$work/zip/rpk2kvd-$version

# The guide as Notepad reads it: a byte order mark, then the text of
# docs/guide-ja.md with every line ending in CR LF.
guide=$folder/guide-ja.txt
[ "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "guide-ja.txt lacks the byte order mark"
if tail -c +4 "$guide" | grep -q $'[^\r]$\|^$'; then fail "guide-ja.txt has a line not ending in CR LF"; fi
tail -c +4 "$guide" | tr -d '\r' | cmp -s - docs/guide-ja.md || fail "guide-ja.txt differs from docs/guide-ja.md"
cmp -s "$folder/LICENSE.txt" LICENSE || fail "LICENSE.txt differs from LICENSE"
cmp -s "$folder/THIRD-PARTY-NOTICES.txt" THIRD-PARTY-NOTICES.txt || fail "the notices differ"

# The zip's command line, run from where the zip was unpacked.
cp tests/data/calendar.rpk "$work/"
(cd "$work" && "$root/scripts/wine-run.sh" "zip/rpk2kvd-$version/rpk2kvd-cli.exe" calendar.rpk)
cmp "$work/calendar.kvd" tests/data/calendar.kvd || fail "the zip's rpk2kvd-cli.exe converts differently"

echo "== Windows release: $msi (a fresh Wine prefix: build-windows/wine-msi)"
export WINEPREFIX=$msi_prefix
WINEPREFIX=$msi_prefix scripts/wine-run.sh --stop
rm -rf "$msi_prefix"
wine_run() { scripts/wine-run.sh "$@"; }
# msiexec takes a leading "/" for an option: the package by its drive-letter
# path (Wine's Z: is the root of the Linux file system).
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
# The registry, read by reg.exe, which writes text in code page 932 to a pipe.
registry() { wine_run reg query "$@" 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
installed=$msi_prefix/drive_c/Program\ Files/rpk2kvd
files=(rpk2kvd.exe rpk2kvd-cli.exe guide-ja.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
shortcuts() { find "$msi_prefix/drive_c" -path '*/Start Menu/Programs/*' -name "$title.lnk"; }

check_installed() { # VERSION PRODUCT_CODE
  for f in "${files[@]}"; do
    [ -f "$installed/$f" ] || fail "$1: $f is not in Program Files\\rpk2kvd"
  done
  [ -n "$(shortcuts)" ] || fail "$1: no Start-menu shortcut named $title"
  local entry
  entry=$(registry "$uninstall_key\\$2")
  grep -qx " *DisplayName *REG_SZ *$title" <<<"$entry" || fail "$1: no entry in the installed programs:"$'\n'"$entry"
  grep -qx " *DisplayVersion *REG_SZ *$1" <<<"$entry" || fail "$1: entry lacks the version:"$'\n'"$entry"
  grep -qx " *Publisher *REG_SZ *rpk2kvd developers" <<<"$entry" || fail "$1: entry lacks the publisher"
  # The entry's icon: the installer keeps the package's icon and names it.
  local icon
  icon=$(registry 'HKLM\Software\Classes\Installer\Products' /s | sed -nE 's/^ *ProductIcon *REG_SZ *C:(.*)$/\1/p' | head -1)
  [ -n "$icon" ] || fail "$1: no product icon registered"
  cmp -s "$msi_prefix/drive_c${icon//\\//}" app/AppIcon.ico || fail "$1: the registered icon $icon is not the program's"
}

check_removed() { # WHAT
  [ ! -e "$installed" ] || fail "$1: left behind: $(ls -A "$installed")"
  [ -z "$(shortcuts)" ] || fail "$1: the shortcut is left behind"
  local left
  left=$(registry "$uninstall_key" /s | grep -x " *Publisher *REG_SZ *rpk2kvd developers" || true)
  [ -z "$left" ] || fail "$1: an entry in the installed programs is left behind"
}

wine_run msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i failed ($?)"
code=$(product_code "$msi")
check_installed "$version" "$code"
for f in "${files[@]}"; do
  cmp -s "$installed/$f" "$folder/$f" || fail "installed $f differs from the zip's"
done
cli=$installed/rpk2kvd-cli.exe
[ "$(wine_run "$cli" --version | tr -d '\r')" = "rpk2kvd-cli $version" ] || fail "installed --version: $(wine_run "$cli" --version)"
rm -f "$work/calendar.kvd"
(cd "$work" && "$root/scripts/wine-run.sh" "$cli" calendar.rpk)
cmp "$work/calendar.kvd" tests/data/calendar.kvd || fail "the installed rpk2kvd-cli.exe converts differently"
wine_run msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x failed ($?)"
check_removed "removal"
echo "   installed, ran and removed $version"

# A newer version replaces the installed one: the same files, one entry.
IFS=. read -r a b c d <<<"$version"
newer=$a.$b.$((c + 1)).0
cpack --config build-windows/CPackConfig.cmake -G External -B "$work/newer" \
  -D CPACK_RPK_FILE_VERSION="$newer" -D CPACK_PACKAGE_FILE_NAME=newer >/dev/null
newer_msi=$work/newer/newer.msi
wine_run msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i failed ($?)"
wine_run msiexec /i "$(windows_path "$newer_msi")" /qn || fail "msiexec /i of $newer failed ($?)"
check_installed "$newer" "$(product_code "$newer_msi")"
# reg.exe fails for a key that does not exist (its message goes to stdout).
if wine_run reg query "$uninstall_key\\$code" >/dev/null 2>&1; then fail "$version stays installed beside $newer"; fi
wine_run msiexec /x "$(windows_path "$newer_msi")" /qn || fail "msiexec /x of $newer failed ($?)"
check_removed "removal after the upgrade"
echo "   $newer replaced $version and was removed"
echo "== Windows release: the zip and the installer work"
