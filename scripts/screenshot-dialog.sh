#!/usr/bin/env bash
# Makes docs/disabled-button.png (the window as it opens: the execute button
# greyed while the box is empty) and docs/open-dialog.png (the open-file
# dialog after a click on 参照), with the window program on a virtual X
# server (Xvfb). Builds the program first when build/bin/rpk2kvd is missing.
# Usage: scripts/screenshot-dialog.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-screen.sh

if [ "${1:-}" = "--inner" ]; then
  program=$2
  docs=$3
  new_work
  qt_window_env
  # Something to show in the dialog, which opens in the current folder.
  mkdir -p "$work/files/2026年"
  cp samples/calendar.rpk "$work/files/"
  cp samples/calendar.rpk "$work/files/予定表.rpk"
  touch -d '2026-12-15 09:05' "$work/files/calendar.rpk" "$work/files/予定表.rpk" "$work/files/2026年"
  (cd "$work/files" && exec "$program") &
  pid=$!
  window=$(find_window Kestavo 30)
  xdotool mousemove --window "$window" 510 5
  sleep 0.5
  import -window "$window" "$docs/disabled-button.png"
  echo "== wrote $docs/disabled-button.png"
  # 参照
  xdotool mousemove --window "$window" 464 66 click 1
  dialog=$(find_window '^開く$' 30)
  sleep 1.5
  import -window "$dialog" "$docs/open-dialog.png"
  echo "== wrote $docs/open-dialog.png"
  exit 0
fi

program=${1:-build/bin/rpk2kvd}
program=$(built "$program" release)
on_virtual_screen 1024x768 \
  "$0" --inner "$program" "$(realpath docs)"
