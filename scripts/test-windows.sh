#!/usr/bin/env bash
# The Windows stage: cross-compiles the Windows programs and their tests with
# mingw-w64 (build-windows/) and runs the tests under Wine, in a private
# prefix whose wineserver is ended at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
echo "== Windows: configure and build (build-windows)"
cmake --preset windows
cmake --build --preset windows
trap 'scripts/wine-run.sh --stop' EXIT
echo "== Windows: tests under Wine"
# The window's tests need X servers of their own: scripts/test-windows-window.sh.
ctest --preset windows -LE wine-window
