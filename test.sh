#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, builds the Windows programs
# and runs their tests under Wine (the window's on virtual X servers), then a
# short fuzz run.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
echo "== format"
./scripts/check-format.sh
echo "== configure and build (build-test)"
cmake --preset test
cmake --build --preset test
echo "== tests"
ctest --preset test
echo "== Windows"
./scripts/test-windows.sh
# The release files (zip, installer), under Wine in a prefix of their own.
./scripts/test-windows-release.sh
./scripts/test-windows-window.sh
echo "== fuzz"
./scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
# The Debian package: built, unpacked into a scratch root and run there.
./scripts/test-package.sh
echo "== all tests passed"
