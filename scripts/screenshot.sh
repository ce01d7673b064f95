#!/usr/bin/env bash
# Makes docs/window.png: the window program on a virtual X server (Xvfb),
# with a file name typed into its box. Builds the program first when
# build/bin/rpk2kvd is missing. SCALE is the screen's scale in percent
# (default 100), given to Qt as QT_SCALE_FACTOR.
# Usage: scripts/screenshot.sh [PROGRAM [PICTURE [SCALE]]]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-screen.sh

if [ "${1:-}" = "--inner" ]; then
  program=$2
  picture=$3
  scale=$4
  new_work
  qt_window_env
  export QT_SCALE_FACTOR=$(awk "BEGIN { print $scale / 100 }")
  (cd "$work" && exec "$program") &
  pid=$!
  window=$(find_window Kestavo 30)
  type_into "$window" "$(at 200)" "$(at 66)" '/home/user/calendar.rpk'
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
program=$(built "$program" release)
mkdir -p "$(dirname "$picture")"
on_virtual_screen 1600x1000 \
  "$0" --inner "$program" "$(realpath -m "$picture")" "$scale"
