#!/usr/bin/env bash
# Runs a Windows window program (a window test, the program itself) under
# Wine on a virtual X server of its own: without a display MessageBoxW
# returns at once and a message loop never ends.
#
#   scripts/wine-gui-run.sh PROGRAM.exe [ARGS...]
#   scripts/wine-gui-run.sh --this-display PROGRAM.exe [ARGS...]
#       on the X server of $DISPLAY, for a caller that drives the window
#   scripts/wine-gui-run.sh --dpi N PROGRAM.exe [ARGS...]
#       on a screen of N dots per inch (144: a scale of 150 %)
#
# Window programs get a Wine prefix of their own (build-windows/wine-gui),
# whose wineserver and desktop end with the program: the next run brings
# its own X server, which a desktop left running would not know. Runs of
# this script must not overlap (CTest: RESOURCE_LOCK wine-gui).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/virtual-screen.sh"
export WINEPREFIX=${WINEPREFIX_GUI:-$(dirname "$here")/build-windows/wine-gui}

case "${1:-}" in
  "")
    echo "usage: $0 [--this-display] PROGRAM.exe [ARGS...]" >&2
    exit 2
    ;;
  --inner)
    shift
    exec "$here/wine-run.sh" "$@"
    ;;
  --this-display)
    shift
    code=0
    "$here/wine-run.sh" "$@" || code=$?
    ;;
  --dpi)
    dpi=$2
    shift 2
    "$here/wine-run.sh" --dpi "$dpi"
    code=0
    on_virtual_screen 1600x1000 "$0" --inner "$@" || code=$?
    "$here/wine-run.sh" --dpi 96
    ;;
  *)
    code=0
    on_virtual_screen 1024x768 "$0" --inner "$@" || code=$?
    ;;
esac
"$here/wine-run.sh" --stop
exit "$code"
