#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the library instrumented as well)
# and runs each for its share of a while (seconds, default 60), seeded with
# the corpus kept in fuzz/corpus and the test data.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(convert_fuzz read_fuzz)
share=$(( (seconds + ${#targets[@]} - 1) / ${#targets[@]} ))
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  log=build-fuzz/$target.log
  if ! build-fuzz/bin/$target -max_total_time="$share" -max_len=4096 -print_final_stats=1 \
      "$corpus" "fuzz/corpus/$name" tests/data >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== $target failed (log: $log)"
    exit 1
  fi
  # The edges covered across the library, not only the target.
  echo "== $target: $(grep -Eo 'DONE[[:space:]]+cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
done
