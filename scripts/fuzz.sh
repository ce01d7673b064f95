#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a while (seconds,
# default 60), seeded with the test data.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target convert_fuzz
corpus=build/fuzz/corpus
mkdir -p "$corpus"
build/fuzz/bin/convert_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  "$corpus" tests/data 2>&1 | tail -n 12
