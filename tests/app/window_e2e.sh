#!/usr/bin/env bash
# The real window program under a virtual X server, driven like a user with
# xdotool: type a path, press "変換実行", find the ".kvd", close the window,
# expect exit code 0. Then started with a file, as the desktop entry does
# (%f): Enter alone converts it.
# Usage: window_e2e.sh PROGRAM CLOSER   (CLOSER: the XCloseWindow helper)
set -euo pipefail

if [ "${1:-}" != "--inner" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 PROGRAM CLOSER" >&2; exit 2; }
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --inner "$@"
fi
program=$(realpath "$2")
closer=$(realpath "$3")

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# Only used when the program is built with the sanitizers.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan-third-party.supp"

fail() {
  echo "window_e2e: $*" >&2
  exit 1
}
source "$(dirname "$(realpath "$0")")/window_e2e_steps.sh"

printf 'a\r\nb' > "$work/sample.rpk"

cd "$work"
"$program" > "$work/out.txt" 2>&1 &
pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Kestavo' | head -n 1) ||
  fail "the window did not appear"
convert_through_window "$window" "$work/sample.rpk"

"$closer" "$window"
wait_for_exit 100
if [ "$code" -ne 0 ]; then
  cat "$work/out.txt" >&2
  fail "exit code $code"
fi

cp "$work/sample.rpk" "$work/予定.rpk"
"$program" "$work/予定.rpk" > "$work/out.txt" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Kestavo' | head -n 1) ||
  fail "the window did not appear with a file"
convert_given_file "$window"
"$closer" "$window"
wait_for_exit 100
[ "$code" -eq 0 ] || fail "exit code $code with a file"
echo "window_e2e: converted, closed, exit code 0; with a file too"
