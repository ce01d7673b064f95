#!/usr/bin/env bash
# The real rpk2kvd.exe under Wine on a virtual X server, driven like a user
# with xdotool: type a path, press "変換実行", find the ".kvd", close the
# window, expect exit code 0. Then started with a file, as Explorer starts it
# for a file dropped onto its icon: Enter alone converts it. Then started
# with a folder of the golden sources: Enter converts them all.
# Usage: window_e2e_wine.sh PROGRAM.exe WINE-RUNNER
#   WINE-RUNNER: scripts/wine-gui-run.sh
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../../scripts/virtual-screen.sh"

if [ "${1:-}" != "--inner" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 PROGRAM.exe WINE-RUNNER" >&2; exit 2; }
  on_virtual_screen 1024x768 "$0" --inner "$@"
  exit
fi
program=$(realpath "$2")
runner=$(realpath "$3")

new_work

fail() {
  echo "window_e2e_wine: $*" >&2
  [ -f "$work/out.txt" ] && cat "$work/out.txt" >&2
  exit 1
}
source "$here/window_e2e_steps.sh"

# The window sends WM_DELETE_WINDOW like a window manager's close box; Wine
# turns it into the system menu's close.
g++ -O1 -o "$work/x_close_window" "$here/XCloseWindow.cpp" -lX11 ||
  fail "cannot build the close helper"

printf 'a\r\nb' > "$work/sample.rpk"

cd "$work"
"$runner" --this-display "$program" > "$work/out.txt" 2>&1 &
pid=$!

# Wine's first start in a new prefix takes a while.
window=$(find_window Kestavo 90) || fail "the window did not appear"
convert_through_window "$window" "Z:${work//\//\\}\\sample.rpk"

close_and_expect_exit "$work/x_close_window" "$window" 150 "typed path"

# The name reaches the program through the wide command line, whatever the
# ANSI code page.
cp "$work/sample.rpk" "$work/予定.rpk"
"$runner" --this-display "$program" "Z:${work//\//\\}\\予定.rpk" > "$work/out.txt" 2>&1 &
pid=$!
window=$(find_window Kestavo 90) || fail "the window did not appear with a file"
convert_given_file "$window"
close_and_expect_exit "$work/x_close_window" "$window" 150 "with a file"
copy_golden_sources "$here/../data"
"$runner" --this-display "$program" "Z:${work//\//\\}\\golden" > "$work/out.txt" 2>&1 &
pid=$!
window=$(find_window Kestavo 90) || fail "the window did not appear with a folder"
convert_folder "$window" "$work/x_close_window" "$here/../data"
close_and_expect_exit "$work/x_close_window" "$window" 150 "with a folder"
echo "window_e2e_wine: converted, closed, exit code 0; with a file and a folder too"
