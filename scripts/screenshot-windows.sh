#!/usr/bin/env bash
# Makes docs/window-windows.png: rpk2kvd.exe under Wine in a virtual Wine
# desktop (which draws the window's frame) on Xvfb, with a file name typed
# into its box. Builds the program first when build-windows/bin/rpk2kvd.exe
# is missing. SCALE is the screen's scale in percent (default 100): Wine's
# LogPixels is set to 96 x SCALE / 100 for the picture and removed after.
# Usage: scripts/screenshot-windows.sh [PROGRAM.exe [PICTURE [SCALE]]]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-screen.sh

if [ "${1:-}" = "--inner" ]; then
  program=$2
  picture=$3
  scale=$4
  windows_path=$(scripts/wine-run.sh winepath -w "$program" 2>/dev/null | tr -d '\r')
  new_work
  scripts/wine-run.sh explorer "/desktop=rpk2kvd,$(at 700)x$(at 320)" "$windows_path" &
  pid=$!
  desktop=$(find_window rpk2kvd 90)
  # The window appears inside the desktop; give it time to draw.
  sleep 4
  type_into "$desktop" "$(at 350)" "$(at 160)" 'C:\Users\user\calendar.rpk'
  xdotool mousemove --window "$desktop" "$(at 690)" "$(at 310)"
  sleep 1
  import -window "$desktop" "$picture.full.png"
  # The desktop's plain background around the window goes.
  convert "$picture.full.png" -fuzz 1% -trim +repage "$picture"
  rm -f "$picture.full.png"
  echo "== wrote $picture"
  exit 0
fi

program=${1:-build-windows/bin/rpk2kvd.exe}
picture=${2:-docs/window-windows.png}
scale=${3:-100}
program=$(built "$program" windows)
mkdir -p "$(dirname "$picture")"
export WINEPREFIX_GUI=${WINEPREFIX_GUI:-$PWD/build-windows/wine-gui}
export WINEPREFIX=$WINEPREFIX_GUI
code=0
scripts/wine-run.sh --dpi $((96 * scale / 100))
on_virtual_screen 1600x1000 \
  "$0" --inner "$program" "$(realpath -m "$picture")" "$scale" || code=$?
scripts/wine-run.sh --dpi 96
exit "$code"
