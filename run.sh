#!/usr/bin/env bash
# Installs what is missing, builds (build/, programs in build/bin) and
# converts FILE, or the sample calendar when none is given. Without FILE and
# with a display, opens the window instead.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
echo "== configure and build (build/)"
cmake --preset release >/dev/null
cmake --build --preset release --target rpk2kvd-cli rpk2kvd
if [ $# -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== opening the window"
  exec build/bin/rpk2kvd
fi
source=${1:-samples/calendar.rpk}
echo "== converting $source"
build/bin/rpk2kvd-cli "$source"
target="${source%.*}"
[ "$target" != "$source" ] && [[ "$(basename "$source")" == *.* ]] || target=$source
echo "== result: ${target}.kvd"
if [ $# -eq 0 ]; then
  echo "== no display, so the window was not opened. To see it:"
  echo "   xvfb-run -a build/bin/rpk2kvd      (runs it on a virtual display)"
  echo "   scripts/screenshot.sh              (writes a picture of it to docs/window.png)"
fi
