#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then the Windows window
# program's tests under Wine and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
echo "== configure and build (build/test)"
cmake --preset test
cmake --build --preset test
echo "== tests"
ctest --preset test
if [ -x scripts/test-windows-window.sh ]; then
  ./scripts/test-windows-window.sh
fi
if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz"
  ./scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"
