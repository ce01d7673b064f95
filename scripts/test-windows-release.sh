#!/usr/bin/env bash
# The Windows release files: builds them (the package target of the windows
# preset) and checks them under Wine.
# - The zip holds exactly the folder rpk2kvd-VERSION with the two programs,
#   the guide as HTML, the licence and the notices; its command line
#   converts a golden file, and replaces a large target so that a poll of
#   the target from before the run until its end never finds it missing
#   (with --backup too, whose backup is the old file).
# - The installer, in a scratch prefix of its own (build-windows/wine-msi,
#   made afresh, so that the tests' prefix never sees an installation):
#   installs per machine into Program Files\rpk2kvd with the Start-menu
#   shortcuts (the program, and 「使い方ガイド」 pointing at the installed
#   guide; their icon in 16, 24, 32, 48 and 256 pixels) and the entry in the
#   installed programs (version, publisher, icon); the installed command
#   line says the version and converts; ADDTOPATH=1 puts its folder on the
#   system's PATH, removal takes it off; a build with a lower fourth version
#   field is replaced (one entry, the new files, the PATH choice kept) and
#   cannot come back over the newer one; a newer version replaces it;
#   removal leaves no program file behind. Without /qn, on a virtual
#   screen: the first page, its PATH box ticked, Enter, the last page,
#   Enter: installed, on the PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/virtual-screen.sh
version=$(sed -nE 's/^set\(RPK_VERSION ([0-9.]+)\)$/\1/p' cmake/Version.cmake)
[ -n "$version" ] || { echo "no RPK_VERSION in cmake/Version.cmake" >&2; exit 1; }
zip=build-windows/rpk2kvd-$version-windows-x64.zip
msi=build-windows/rpk2kvd-$version-windows-x64.msi
title="るぺこデータ → Kestavoデータ変換"
msi_prefix=$root/build-windows/wine-msi
# The zip's programs run in the tests' prefix (scripts/wine-run.sh).
tests_prefix=${WINEPREFIX:-$root/build-windows/wine}

echo "== Windows release: build the zip and the installer"
cmake --preset windows >/dev/null
rm -f "$zip" "$msi"
cmake --build --preset windows --target package

work=$(mktemp -d)
cleanup() {
  # Both by name: WINEPREFIX names the installer's by then.
  WINEPREFIX=$msi_prefix scripts/wine-run.sh --stop
  WINEPREFIX=$tests_prefix scripts/wine-run.sh --stop
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "Windows release: $*" >&2; exit 1; }

echo "== Windows release: $zip"
files=(rpk2kvd.exe rpk2kvd-cli.exe guide-ja.html LICENSE.txt THIRD-PARTY-NOTICES.txt)
expected=$(printf '%s\n' "rpk2kvd-$version/" "${files[@]}" | sed "2,\$s|^|rpk2kvd-$version/|" | sort)
listed=$(unzip -Z1 "$zip" | sort)
[ "$listed" = "$expected" ] || fail "the zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"
unzip -q "$zip" -d "$work/zip"
folder=$work/zip/rpk2kvd-$version

# The guide as a browser opens it: UTF-8 declared, the stylesheet inside,
# every heading of docs/guide-ja.md a heading of the page.
guide=$folder/guide-ja.html
grep -q '<meta charset="utf-8">' "$guide" || fail "guide-ja.html declares no charset"
grep -q '<style>' "$guide" || fail "guide-ja.html has no stylesheet"
headings=$(sed -nE 's/^#{1,3} (.*)$/\1/p' docs/guide-ja.md | tr -d '`')
shown=$(sed -nE 's|.*<h[1-3][^>]*>(.*)</h[1-3]>.*|\1|p' "$guide" | sed 's/<[^>]*>//g')
[ "$shown" = "$headings" ] || fail "guide-ja.html has the headings"$'\n'"$shown"$'\n'"instead of"$'\n'"$headings"
if grep -qE '^\s*(\||#)' "$guide"; then fail "guide-ja.html holds Markdown marks"; fi
cmp -s "$folder/LICENSE.txt" LICENSE || fail "LICENSE.txt differs from LICENSE"
cmp -s "$folder/THIRD-PARTY-NOTICES.txt" THIRD-PARTY-NOTICES.txt || fail "the notices differ"

# The zip's command line, run from where the zip was unpacked.
cp tests/data/calendar.rpk "$work/"
(cd "$work" && "$root/scripts/wine-run.sh" "zip/rpk2kvd-$version/rpk2kvd-cli.exe" calendar.rpk)
cmp "$work/calendar.kvd" tests/data/calendar.kvd || fail "the zip's rpk2kvd-cli.exe converts differently"

# The replace: a poller looks for the target without pause from before the
# run starts (it says so through a FIFO) until the program has exited, and
# counts every look that finds no target.
mkdir "$work/poll"
# In code page 932, as sources are (a UTF-8 one would be refused).
line=$(printf '2026/01/05 "仕事始め" &f($red,09:00)' | iconv -f UTF-8 -t CP932)
{ yes "$line" || true; } | head -c $((200 << 20)) >"$work/poll/big.rpk"
replace_poll() { # OPTIONS...
  local dir=$work/poll target=$work/poll/big.kvd looks missing
  printf 'old\r\n' >"$target"
  rm -f "$dir/done" "$dir/ready" "$dir/result" "$target.bak"
  mkfifo "$dir/ready"
  (
    looks=0 missing=0
    echo ready >"$dir/ready"
    while [ ! -e "$dir/done" ]; do
      [ -e "$target" ] || missing=$((missing + 1))
      looks=$((looks + 1))
    done
    echo "$looks $missing" >"$dir/result"
  ) &
  local poller=$!
  read -r _ <"$dir/ready"
  (cd "$dir" && "$root/scripts/wine-run.sh" "$folder/rpk2kvd-cli.exe" -q "$@" big.rpk) ||
    fail "replace $*: rpk2kvd-cli failed"
  touch "$dir/done"
  wait "$poller"
  read -r looks missing <"$dir/result"
  echo "   replace $*: $looks looks at the target, $missing without it"
  [ "$missing" = 0 ] || fail "replace $*: the target was missing $missing times"
  [ "$(head -c 16 "$target")" = "=?/?/? big"$'\r\n'"2026" ] || fail "replace $*: not the new target"
}
replace_poll
replace_poll --backup
[ "$(cat "$work/poll/big.kvd.bak")" = $'old\r' ] || fail "--backup: the backup is not the old target"
rm -f "$work"/poll/big.*

echo "== Windows release: $msi (a fresh Wine prefix: build-windows/wine-msi)"
export WINEPREFIX=$msi_prefix
WINEPREFIX=$msi_prefix scripts/wine-run.sh --stop
rm -rf "$msi_prefix"
wine_run() { scripts/wine-run.sh "$@"; }
# msiexec takes a leading "/" for an option: the package by its drive-letter
# path (Wine's Z: is the root of the Linux file system).
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
# The path in the prefix of a C: path.
unix_path() { local p=${1#C:}; echo "$msi_prefix/drive_c${p//\\//}"; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
# Windows Installer's version of ours: a.b.c.d is a.b.(c * 1000 + d).
msi_version() { local a b c d; IFS=. read -r a b c d <<<"$1"; echo "$a.$b.$((c * 1000 + d))"; }
# The registry, read by reg.exe, which writes text in code page 932 to a pipe.
registry() { wine_run reg query "$@" 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
installed=$msi_prefix/drive_c/Program\ Files/rpk2kvd
shortcut() { find "$msi_prefix/drive_c" -path "*/Start Menu/Programs/$title/$1.lnk"; }
menu_folders() { find "$msi_prefix/drive_c" -path '*/Start Menu/Programs/*' -name "$title" -type d; }
# A shortcut's target and icon file, from the .lnk itself.
lnk_field() { # FILE target|icon
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
flags = struct.unpack_from('<I', data, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # the item list
    pos += 2 + struct.unpack_from('<H', data, pos)[0]
fields = {'target': ''}
if flags & 0x2:  # the link information: its local path, in Unicode if given
    size, header, info_flags, _, local = struct.unpack_from('<IIIII', data, pos)
    if info_flags & 1:
        if header >= 0x24:
            start = pos + struct.unpack_from('<I', data, pos + 0x1C)[0]
            end = start
            while data[end:end + 2] != b'\0\0':
                end += 2
            fields['target'] = data[start:end].decode('utf-16-le')
        else:
            start = pos + local
            fields['target'] = data[start:data.index(b'\0', start)].decode('cp932')
    pos += size
unicode = flags & 0x80
for bit, name in ((0x4, 'name'), (0x8, 'relative'), (0x10, 'workdir'), (0x20, 'args'),
                  (0x40, 'icon')):
    if flags & bit:
        count = struct.unpack_from('<H', data, pos)[0]
        width = 2 if unicode else 1
        fields[name] = data[pos + 2:pos + 2 + count * width].decode(
            'utf-16-le' if unicode else 'cp932').rstrip('\0 ')
        pos += 2 + count * width
print(fields.get(sys.argv[2], ''))
PY
}
on_path() { registry "$environment_key" /v PATH | grep -qi 'C:\\Program Files\\rpk2kvd\\\?\(;\|$\)'; }

check_installed() { # VERSION PRODUCT_CODE
  for f in "${files[@]}"; do
    [ -f "$installed/$f" ] || fail "$1: $f is not in Program Files\\rpk2kvd"
  done
  local entry icon program guide
  program=$(shortcut "$title")
  [ -n "$program" ] || fail "$1: no Start-menu shortcut named $title"
  guide=$(shortcut 使い方ガイド)
  [ -n "$guide" ] || fail "$1: no Start-menu shortcut named 使い方ガイド"
  [ "$(lnk_field "$guide" target)" = 'C:\Program Files\rpk2kvd\guide-ja.html' ] ||
    fail "$1: 使い方ガイド points at $(lnk_field "$guide" target)"
  [ -f "$(unix_path "$(lnk_field "$guide" target)")" ] || fail "$1: 使い方ガイド's target is missing"
  for link in "$program" "$guide"; do
    icon=$(lnk_field "$link" icon)
    [ "$(identify -format '%wx%h ' "$(unix_path "$icon")")" = "16x16 24x24 32x32 48x48 256x256 " ] ||
      fail "$1: the icon of $(basename "$link") ($icon) has the sizes $(identify -format '%wx%h ' "$(unix_path "$icon")")"
  done
  entry=$(registry "$uninstall_key\\$2")
  grep -qx " *DisplayName *REG_SZ *$title" <<<"$entry" || fail "$1: no entry in the installed programs:"$'\n'"$entry"
  grep -qx " *DisplayVersion *REG_SZ *$(msi_version "$1")" <<<"$entry" || fail "$1: entry lacks the version:"$'\n'"$entry"
  grep -qx " *Publisher *REG_SZ *rpk2kvd developers" <<<"$entry" || fail "$1: entry lacks the publisher"
  # The entry's icon: the installer keeps the package's icon and names it.
  icon=$(registry 'HKLM\Software\Classes\Installer\Products' /s | sed -nE 's/^ *ProductIcon *REG_SZ *(C:.*)$/\1/p' | head -1)
  [ -n "$icon" ] || fail "$1: no product icon registered"
  cmp -s "$(unix_path "$icon")" packaging/windows/rpk2kvd.ico || fail "$1: the registered icon $icon is not the package's"
}

check_removed() { # WHAT
  [ ! -e "$installed" ] || fail "$1: left behind: $(ls -A "$installed")"
  [ -z "$(menu_folders)" ] || fail "$1: the Start-menu folder is left behind: $(ls -A "$(menu_folders)")"
  local left
  left=$(registry "$uninstall_key" /s | grep -x " *Publisher *REG_SZ *rpk2kvd developers" || true)
  [ -z "$left" ] || fail "$1: an entry in the installed programs is left behind"
  if on_path; then fail "$1: the PATH still names the program's folder"; fi
}

# The only entry of ours in the installed programs is PRODUCT_CODE.
check_one_entry() { # WHAT PRODUCT_CODE
  local ours
  ours=$(registry "$uninstall_key" /s | grep -c -x " *Publisher *REG_SZ *rpk2kvd developers" || true)
  [ "$ours" = 1 ] || fail "$1: $ours entries in the installed programs"
  wine_run reg query "$uninstall_key\\$2" >/dev/null 2>&1 || fail "$1: the entry is not $2"
}

wine_run msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i failed ($?)"
code=$(product_code "$msi")
check_installed "$version" "$code"
for f in "${files[@]}"; do
  cmp -s "$installed/$f" "$folder/$f" || fail "installed $f differs from the zip's"
done
if on_path; then fail "the PATH names the program's folder without ADDTOPATH"; fi
# 使い方ガイド opened as Explorer opens it: the program for .html files (here
# one that writes what it is given into a FIFO) gets the installed guide.
mkfifo "$work/opened"
wine_run reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null
wine_run reg add 'HKCR\htmlfile\shell\open\command' /ve /f >/dev/null \
  /d "C:\\windows\\system32\\cmd.exe /c echo %1> $(windows_path "$work")\\opened"
wine_run start /unix "$(shortcut 使い方ガイド)"
opened=$(timeout 60 cat "$work/opened" | iconv -f CP932 -t UTF-8 | tr -d '\r') || true
[ "$opened" = 'C:\Program Files\rpk2kvd\guide-ja.html' ] || fail "使い方ガイド opened '$opened'"
cli=$installed/rpk2kvd-cli.exe
[ "$(wine_run "$cli" --version | tr -d '\r')" = "rpk2kvd-cli $version" ] || fail "installed --version: $(wine_run "$cli" --version)"
rm -f "$work/calendar.kvd"
(cd "$work" && "$root/scripts/wine-run.sh" "$cli" calendar.rpk)
cmp "$work/calendar.kvd" tests/data/calendar.kvd || fail "the installed rpk2kvd-cli.exe converts differently"
wine_run msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x failed ($?)"
check_removed "removal"
echo "   installed, ran and removed $version"

# The command line on the PATH: a new console finds it by its name.
wine_run msiexec /i "$(windows_path "$msi")" /qn ADDTOPATH=1 || fail "msiexec /i ADDTOPATH=1 failed ($?)"
on_path || fail "ADDTOPATH=1: the PATH lacks the program's folder"
[ "$(wine_run cmd /c 'rpk2kvd-cli --version' | tr -d '\r')" = "rpk2kvd-cli $version" ] ||
  fail "ADDTOPATH=1: cmd does not find rpk2kvd-cli"
wine_run msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x failed ($?)"
check_removed "removal with ADDTOPATH=1"
echo "   ADDTOPATH=1 put the command line on the PATH; removal took it off"

# A build that differs in the fourth field only, with other guide and
# notices than this one's: replaced by this one, and refused over it.
IFS=. read -r a b c d <<<"$version"
if [ "$d" -gt 0 ]; then
  older=$a.$b.$c.$((d - 1))
  cp -r "$folder" "$work/older-stage"
  echo '<!-- older -->' >>"$work/older-stage/guide-ja.html"
  echo 'older' >>"$work/older-stage/THIRD-PARTY-NOTICES.txt"
  cpack --config build-windows/CPackConfig.cmake -G External -B "$work/older" \
    -D CPACK_RPK_FILE_VERSION="$older" -D CPACK_PACKAGE_FILE_NAME=older \
    -D CPACK_RPK_STAGE="$work/older-stage" >/dev/null
  older_msi=$work/older/older.msi
  wine_run msiexec /i "$(windows_path "$older_msi")" /qn ADDTOPATH=1 || fail "msiexec /i of $older failed ($?)"
  check_installed "$older" "$(product_code "$older_msi")"
  wine_run msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i over $older failed ($?)"
  check_installed "$version" "$code"
  check_one_entry "$version over $older" "$code"
  for f in "${files[@]}"; do
    cmp -s "$installed/$f" "$folder/$f" || fail "$version over $older: $f is the older one"
  done
  on_path || fail "$version over $older: the PATH entry chosen for $older is gone"
  # The downgrade stops at the launch condition, whose message a user sees.
  msiinfo export "$msi" LaunchCondition | tr -d '\r' |
    grep -qx $'NOT WIX_DOWNGRADE_DETECTED\tより新しいバージョンがすでにインストールされています。' ||
    fail "no Japanese message refuses a downgrade"
  if wine_run msiexec /i "$(windows_path "$older_msi")" /qn; then fail "$older installed over $version"; fi
  check_installed "$version" "$code"
  check_one_entry "$older refused over $version" "$code"
  for f in "${files[@]}"; do
    cmp -s "$installed/$f" "$folder/$f" || fail "$older refused over $version: $f changed"
  done
  wine_run msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x failed ($?)"
  check_removed "removal after the upgrade from $older"
  echo "   $version replaced $older (one entry, its files, the PATH kept); $older was refused over it"
else
  echo "   (no build with a lower fourth field than $version: skipped)"
fi

# A newer version replaces the installed one: the same files, one entry.
newer=$a.$b.$((c + 1)).0
cpack --config build-windows/CPackConfig.cmake -G External -B "$work/newer" \
  -D CPACK_RPK_FILE_VERSION="$newer" -D CPACK_PACKAGE_FILE_NAME=newer >/dev/null
newer_msi=$work/newer/newer.msi
wine_run msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i failed ($?)"
wine_run msiexec /i "$(windows_path "$newer_msi")" /qn || fail "msiexec /i of $newer failed ($?)"
check_installed "$newer" "$(product_code "$newer_msi")"
check_one_entry "$newer over $version" "$(product_code "$newer_msi")"
wine_run msiexec /x "$(windows_path "$newer_msi")" /qn || fail "msiexec /x of $newer failed ($?)"
check_removed "removal after the upgrade"
echo "   $newer replaced $version and was removed"

# The installer's pages, as a user meets them: the first page (Tab, Tab
# and the space bar tick the PATH box; Enter is "インストール"), then the
# last one (Enter is "完了").
echo "== Windows release: the installer's pages on a virtual screen"
# A prefix's desktop keeps the display it was made on, and the /qn runs
# made theirs without one: it outlives its last program by seconds, and a
# program started meanwhile joins it and gets no window at all. So its
# server goes first (with the desktop), and the pages start a new one on
# the virtual screen.
scripts/wine-run.sh --stop
RPK_MSI=$(windows_path "$msi")
export RPK_MSI
on_virtual_screen 1024x768 bash -c '
  set -euo pipefail
  source scripts/virtual-screen.sh
  scripts/wine-run.sh msiexec /i "$RPK_MSI" & msiexec=$!
  first=$(find_window "のセットアップ\$" 120) || { echo "no first page" >&2; exit 1; }
  xdotool key --window "$first" Tab Tab space Return 2>/dev/null
  last=$(find_window "のセットアップ - 完了\$" 120) || { echo "no last page" >&2; exit 1; }
  xdotool key --window "$last" Return 2>/dev/null
  wait "$msiexec"
  # Wine ends with this X server, not after it.
  scripts/wine-run.sh --stop
' || fail "the installer's pages"
check_installed "$version" "$code"
on_path || fail "the first page's PATH box: the PATH lacks the program's folder"
wine_run msiexec /x "$(windows_path "$msi")" /qn || fail "msiexec /x failed ($?)"
check_removed "removal after the installation with its pages"
echo "   the first page (PATH ticked), the installation and the last page"
echo "== Windows release: the zip and the installer work"
