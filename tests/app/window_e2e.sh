#!/usr/bin/env bash
# The real window program under a virtual X server, driven like a user with
# xdotool: type a path, press "変換実行", find the ".kvd", close the window,
# expect exit code 0. Then started with a file, as the desktop entry does
# (%f): Enter alone converts it. Then started with a folder of the golden
# sources: Enter converts them all.
# Usage: window_e2e.sh PROGRAM CLOSER   (CLOSER: the XCloseWindow helper)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../../scripts/virtual-screen.sh"

if [ "${1:-}" != "--inner" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 PROGRAM CLOSER" >&2; exit 2; }
  on_virtual_screen 1024x768 "$0" --inner "$@"
  exit
fi
program=$(realpath "$2")
closer=$(realpath "$3")

new_work
qt_window_env

fail() {
  echo "window_e2e: $*" >&2
  [ -f "$work/out.txt" ] && cat "$work/out.txt" >&2
  exit 1
}
source "$here/window_e2e_steps.sh"

printf 'a\r\nb' > "$work/sample.rpk"

cd "$work"
"$program" > "$work/out.txt" 2>&1 &
pid=$!

window=$(find_window Kestavo 30) || fail "the window did not appear"
convert_through_window "$window" "$work/sample.rpk"

close_and_expect_exit "$closer" "$window" 100 "typed path"

cp "$work/sample.rpk" "$work/予定.rpk"
"$program" "$work/予定.rpk" > "$work/out.txt" 2>&1 &
pid=$!
window=$(find_window Kestavo 30) || fail "the window did not appear with a file"
convert_given_file "$window"
close_and_expect_exit "$closer" "$window" 100 "with a file"
copy_golden_sources "$here/../data"
"$program" "$work/golden" > "$work/out.txt" 2>&1 &
pid=$!
window=$(find_window Kestavo 30) || fail "the window did not appear with a folder"
convert_folder "$window" "$closer" "$here/../data"
close_and_expect_exit "$closer" "$window" 100 "with a folder"
echo "window_e2e: converted, closed, exit code 0; with a file and a folder too"
