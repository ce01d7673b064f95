#!/usr/bin/env bash
# Makes docs/window.png: the window program on a virtual X server (Xvfb),
# with a file name typed into its box. Builds the program first when
# build/bin/rpk2kvd is missing. SCALE is the screen's scale in percent
# (default 100), given to Qt as QT_SCALE_FACTOR.
# Usage: scripts/screenshot.sh [PROGRAM [PICTURE [SCALE]]]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--inner" ]; then
  program=$2
  picture=$3
  scale=$4
  # The stored layout's pixels on this screen.
  at() { echo $(($1 * scale / 100)); }
  work=$(mktemp -d)
  pid=
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
  export QT_SCALE_FACTOR=$(awk "BEGIN { print $scale / 100 }")
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/tests/app/lsan-third-party.supp"
  (cd "$work" && exec "$program") &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Kestavo' | head -n 1)
  xdotool mousemove --window "$window" "$(at 200)" "$(at 66)" click 1
  sleep 0.3
  xdotool type --delay 10 '/home/user/calendar.rpk'
  # Away from the controls, so that no button shows the pointer over it.
  xdotool mousemove --window "$window" "$(at 510)" "$(at 5)"
  sleep 0.5
  import -window "$window" "$picture"
  echo "== wrote $picture"
  exit 0
fi

program=${1:-build/bin/rpk2kvd}
picture=${2:-docs/window.png}
scale=${3:-100}
if [ ! -x "$program" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target rpk2kvd
fi
mkdir -p "$(dirname "$picture")"
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  "$0" --inner "$(realpath "$program")" "$(realpath -m "$picture")" "$scale"
