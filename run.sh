#!/usr/bin/env bash
# Installs what is missing, builds (build/, programs in build/bin) and
# converts FILE, or the sample calendar when none is given.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
echo "== configure and build (build/)"
cmake --preset release >/dev/null
cmake --build --preset release --target rpk2kvd-cli
source=${1:-samples/calendar.rpk}
echo "== converting $source"
build/bin/rpk2kvd-cli "$source"
target="${source%.*}"
[ "$target" != "$source" ] && [[ "$(basename "$source")" == *.* ]] || target=$source
echo "== result: ${target}.kvd"
