#!/usr/bin/env bash
# The Windows command line as a user meets it: commands given to cmd.exe
# under Wine in folders of their own, with bare names, wildcards, "/?",
# redirected text, a console (through a pseudo-terminal) and a long path.
# The commands run from batch files, since every start of Wine is slow.
#
#   windows_command_line.sh build-windows/bin/rpk2kvd-cli.exe
set -euo pipefail
export LC_COLLATE=C
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
wine_run=$root/scripts/wine-run.sh
data=$root/tests/data
source "$here/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
windows() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
cli=$(windows "$exe")

# `step NAME COMMAND` adds COMMAND to the batch file; its exit code goes to
# code-NAME.txt, read by `code NAME`.
step() { printf '%s\r\n>"%s\\code-%s.txt" echo %%errorlevel%%\r\n' "$2" "$(windows "$work")" "$1" >>run.bat; }
code() { tr -d '\r\n ' <"$work/code-$1.txt" 2>/dev/null || echo none; }
# Code page 932 with CR LF: what a redirected message must be.
cp932() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932; }
bytes() { od -An -tx1 "$@" | tr -s ' \n' ' '; }
# calendar.rpk's result under another NAME: the header names it.
calendar() { (printf '=?/?/? %s\r\n' "$1"; tail -n +2 "$data/calendar.kvd") | bytes; }
files() { (cd "$1" && echo $2); }

# Bare names in the current folder, twice.
mkdir bare
cp "$data/calendar.rpk" bare/a.rpk
echo "cd /d $(windows "$work/bare")" >>run.bat
for round in 1 2; do
  step "bare-$round" "$cli a.rpk"
  step "output-$round" "$cli -o out.kvd a.rpk"
done
# A loop over the files that cmd.exe expands, twice.
mkdir loop
cp "$data/calendar.rpk" loop/a.rpk
cp "$data/calendar.rpk" loop/b.rpk
echo "cd /d $(windows "$work/loop")" >>run.bat
for round in 1 2; do step "loop-$round" "for %%f in (*.rpk) do @$cli %%f 2>>err.txt"; done
# Wildcards expanded by the program: files only; in name order, as typed.
mkdir -p wild/folder.rpk wild/empty
cp "$data/calendar.rpk" wild/a.rpk
cp "$data/header.rpk" wild/C.RPK
cp "$data/header.rpk" wild/d.rpkx
for name in b A c; do cp "$data/empty.rpk" "wild/empty/$name.rpk"; done
echo "cd /d $(windows "$work/wild")" >>run.bat
step star "$cli *.rpk 2> err-star.txt"
step order "$cli empty\\?.rpk 2> err-order.txt"
step none "$cli none*.rpk 2> err-none.txt"
# Text: "/?", unknown options, redirected output.
mkdir text
echo "cd /d $(windows "$work/text")" >>run.bat
step slash "$cli /? > help-slash.txt"
step bogus "$cli --bogus 2> err-bogus.txt"
step help "$cli --help > help.txt"
step version "$cli --version > version.txt"
# Standard error to a file: no progress, however long the run.
mkdir big
lines '2026/01/05 "x" &f($red,09:00)' 150000000 >big/big.rpk
echo "cd /d $(windows "$work/big")" >>run.bat
step big "$cli big.rpk 2> err.txt"
# A path of more than 300 characters, twice.
long=$work
while [ ${#long} -le 300 ]; do long=$long/a_folder_that_makes_the_path_long; done
mkdir -p "$long"
cp "$data/calendar.rpk" "$long/long.rpk"
for round in 1 2; do step "long-$round" "$cli $(windows "$long")\\long.rpk"; done

"$wine_run" cmd /c "$(windows "$work/run.bat")" </dev/null >/dev/null 2>&1

echo "== bare names, twice"
for round in 1 2; do
  check "a.rpk, run $round: exit code" 0 "$(code "bare-$round")"
  check "-o out.kvd, run $round: exit code" 0 "$(code "output-$round")"
done
check "a.rpk: result" "$(calendar a)" "$(bytes bare/a.kvd)"
check "-o out.kvd: result" "$(calendar a)" "$(bytes bare/out.kvd)"
for round in 1 2; do check "for %f in (*.rpk), run $round: exit code" 0 "$(code "loop-$round")"; done
# The second round finds each target already holding its result.
unchanged=は既に変換結果と同じ内容のため、書き込みませんでした
check "for %f in (*.rpk): only the second round speaks, of targets left alone" \
  "$(cp932 "rpk2kvd-cli: a.rpk: ファイル \"a.kvd\" $unchanged" \
    "rpk2kvd-cli: b.rpk: ファイル \"b.kvd\" $unchanged" | bytes)" "$(bytes loop/err.txt)"
check "for %f in (*.rpk): each converted" "a.kvd b.kvd" "$(files loop '*.kvd')"

echo "== wildcards"
check "*.rpk: exit code" 0 "$(code star)"
check "*.rpk: only the summary (the folder skipped)" \
  "$(cp932 'rpk2kvd-cli: 変換 2 件、スキップ 0 件、失敗 0 件' | bytes)" "$(bytes wild/err-star.txt)"
check "*.rpk: files only" "C.kvd a.kvd" "$(files wild '*.kvd')"
check "*.rpk: C.RPK converted" "$(bytes "$data/header.kvd")" "$(bytes wild/C.kvd)"
empty_result=変換結果が空のため、ファイルは書き込みませんでした
check "empty\\?.rpk: in name order, as typed" \
  "$(cp932 "rpk2kvd-cli: empty\\"{A,b,c}".rpk: $empty_result" \
    'rpk2kvd-cli: 変換 3 件、スキップ 0 件、失敗 0 件' | bytes)" "$(bytes wild/err-order.txt)"
check "a pattern matching nothing: exit code" 1 "$(code none)"
check "a pattern matching nothing: named as missing" \
  "$(cp932 'rpk2kvd-cli: none*.rpk: ファイルがありません' | bytes)" "$(bytes wild/err-none.txt)"

echo "== /?, unknown options, redirected text"
check "/?: exit code" 0 "$(code slash)"
check "/?: the help" "$(bytes text/help.txt)" "$(bytes text/help-slash.txt)"
check "--bogus alone: exit code" 2 "$(code bogus)"
check "--bogus alone: the option named" \
  "$(cp932 'rpk2kvd-cli: 使えないオプションです: --bogus' | bytes)" "$(head -n1 text/err-bogus.txt | bytes)"
check "--help > help.txt: exit code" 0 "$(code help)"
check "--help > help.txt: no bare LF" 0 "$(grep -cv $'\r$' text/help.txt)"
check "--help > help.txt: in code page 932" 1 "$(iconv -f CP932 -t UTF-8 text/help.txt | grep -c '^使い方')"
check "--version > version.txt" "$(printf 'rpk2kvd-cli 1.3.1.6\r\n' | bytes)" "$(bytes text/version.txt)"
# A character that code page 932 lacks, given on cmd.exe's own command line
# (a batch file is read in that code page).
# (The run fails: there is no such file.)
(cd text && "$wine_run" cmd /c "$cli café.rpk 2> err-cafe.txt" </dev/null) || true
check "2> err.txt: code page 932, CR LF, ? for what it lacks" \
  "$(cp932 'rpk2kvd-cli: caf?.rpk: ファイルがありません' | bytes)" "$(bytes text/err-cafe.txt)"

echo "== progress"
check "standard error to a file: exit code" 0 "$(code big)"
check "standard error to a file: no progress" "" "$(cat big/err.txt)"
# A pseudo-terminal, which Wine makes a console. The console's code page
# decides redirected text there. The line is drawn from the start, and the
# earlier run's target goes first (an equal one is only compared), so that
# neither a fast run nor a short one can hide it.
printf '%s\r\n' "cd /d $(windows "$work/big")" "del big.kvd" "set RPK2KVD_PROGRESS_AFTER_MS=0" "$cli big.rpk" "chcp 65001 >NUL" \
  "$cli x.rpk 2> err-utf8.txt" >console.bat
# (The last command fails: there is no x.rpk.)
shown=$(script -qec "$wine_run cmd /c '$(windows "$work/console.bat")'" /dev/null </dev/null | tr '\r' '\n' || true)
check "a console: progress shown" yes "$(grep -qE '^big\.rpk: +[0-9]+%' <<<"$shown" && echo yes)"
check "a console after chcp 65001: redirected text in UTF-8" \
  "$(printf 'rpk2kvd-cli: x.rpk: ファイルがありません\r\n' | bytes)" "$(bytes big/err-utf8.txt)"

echo "== a path of ${#long} characters"
for round in 1 2; do check "run $round: exit code" 0 "$(code "long-$round")"; done
check "result" "$(calendar long)" "$(bytes "$long/long.kvd")"
check "no temporary file left" "long.kvd long.rpk" "$(files "$long" '*')"

finish windows-command-line
