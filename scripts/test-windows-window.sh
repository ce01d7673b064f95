#!/usr/bin/env bash
# The Windows window program: builds rpk2kvd.exe and its window tests with
# mingw-w64 (preset "windows") and runs them under Wine, each on an X server
# of its own, then the end-to-end test of the real program: the tests
# labelled wine-window. Called by ./test.sh after scripts/test-windows.sh;
# runs on its own too.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(rpk2kvd app_window_tests platform_gui_tests lib_gui_tests)
echo "== Windows window: configure and build (build-windows)"
cmake --preset windows
cmake --build --preset windows --target "${targets[@]}"
echo "== Windows window: tests under Wine"
ctest --preset windows -L wine-window
