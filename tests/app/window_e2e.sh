#!/usr/bin/env bash
# The real window program under a virtual X server, driven like a user with
# xdotool: type a path, press "変換実行", find the ".kvd", close the window,
# expect exit code 0.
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

printf 'a\r\nb' > "$work/sample.rpk"

cd "$work"
"$program" > "$work/out.txt" 2>&1 &
pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Kestavo' | head -n 1) ||
  fail "the window did not appear"
# Give the program time to draw and take input under a loaded machine.
sleep 1
# Without a window manager the window has no frame: window coordinates are
# those of the client area, as laid out at 96 dots per inch.
xdotool mousemove --window "$window" 200 66 click 1
sleep 0.5
xdotool type --delay 20 "$work/sample.rpk"
sleep 0.3
xdotool mousemove --window "$window" 463 116 click 1

for _ in $(seq 100); do
  [ -s "$work/sample.kvd" ] && break
  sleep 0.1
done
[ -s "$work/sample.kvd" ] || fail "no sample.kvd after pressing the execute button"
printf '=?/?/? sample\r\na\r\nb\r\n' > "$work/expected.kvd"
cmp -s "$work/expected.kvd" "$work/sample.kvd" || fail "unexpected sample.kvd: $(od -c "$work/sample.kvd" | head)"

"$closer" "$window"
code=0
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program still runs after its window was closed"
wait "$pid" || code=$?
pid=
if [ "$code" -ne 0 ]; then
  cat "$work/out.txt" >&2
  fail "exit code $code"
fi
echo "window_e2e: converted, closed, exit code 0"
