#!/usr/bin/env bash
# Ctrl-C in a batch of several files at once: the whole batch ends with the
# status of the interrupt, no temporary file of any file in flight is left,
# the targets finished before stay, and the summary so far is printed. The
# binary runs under strace, which makes the nameless temporary files fail
# (the only open of the path "."), so that each save has a named one to
# remove. Nothing here is timed: the sources are large enough to be caught
# in flight, and every state the interrupt may meet is checked for.
# Exit 77 (skipped) where strace cannot trace.
set -euo pipefail
cli=$(realpath "$1")
source "$(dirname "$0")/checks.sh"
need_strace
# Job control, so that background runs do not start with SIGINT ignored.
set -m

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$(cd "$(dirname "$0")/../data" && pwd)

batch="$work/batch"
mkdir -p "$batch"
cp "$data/calendar.rpk" "$data/header.rpk" "$batch"
for name in x y z; do
  lines '2026/01/05 "memo" &f($red,09:00)' 24M > "$batch/$name.rpk"
done
"$cli" -o - "$batch/x.rpk" > "$work/big.kvd"
sources=$(ls "$batch")

for jobs in 3 1; do
  for signal in INT TERM; do
    what="-j $jobs, $signal"
    rm -f "$batch"/*.kvd*
    (cd / && exec strace -f -o /dev/null -P . -e trace=openat -e inject=openat:error=EOPNOTSUPP \
      "$cli" -j "$jobs" "$batch" 2> "$work/err") &
    tracer=$!
    # Until a large file's named temporary file is there (with -j 3, all
    # three of them).
    want=$([ "$jobs" == 1 ] && echo 1 || echo 3)
    for _ in $(seq 1 2400); do
      [ "$(ls "$batch" | grep -cE '^[xyz]\.kvd\.tmp')" -ge "$want" ] && break
      sleep 0.05
    done
    pid=$(ps -o pid= --ppid "$tracer" | tr -d ' ' || true)
    check "$what: temporary files in flight" "$want" "$(ls "$batch" | grep -cE '^[xyz]\.kvd\.tmp')"
    kill -"$signal" "$pid"
    code=0; { wait "$tracer"; } 2>/dev/null || code=$?
    check "$what: exit status" $((128 + $(kill -l "$signal"))) "$code"
    targets=$(ls "$batch" | grep -v '\.rpk$' || true)
    check "$what: no temporary file left" "" "$(echo "$targets" | grep -vE '^(calendar|header|x|y|z)\.kvd$')"
    check "$what: finished targets kept" "calendar.kvd header.kvd" \
      "$(echo "$targets" | grep -E '^(calendar|header)' | tr '\n' ' ' | sed 's/ $//')"
    for name in calendar header; do
      check "$what: $name.kvd whole" "" "$(cmp "$data/$name.kvd" "$batch/$name.kvd" 2>&1)"
    done
    for name in x y z; do
      [ -e "$batch/$name.kvd" ] && check "$what: $name.kvd whole" "" "$(cmp "$work/big.kvd" "$batch/$name.kvd" 2>&1)"
    done
    # The summary counts what had been reported when the interrupt came: the
    # two small files and any large one finished by then.
    count=$(echo "$targets" | grep -c . || true)
    summary=$(grep -o '変換 [0-9]* 件、スキップ 0 件、失敗 0 件' "$work/err" || true)
    converted=$(echo "$summary" | grep -o '^変換 [0-9]*' | grep -o '[0-9]*' || true)
    check "$what: summary so far" yes "$([ -n "$converted" ] && [ "$converted" -ge 2 ] && [ "$converted" -le "$count" ] && echo yes || echo "no: $(cat "$work/err")")"
    check "$what: sources untouched" "$sources" "$(ls "$batch" | grep '\.rpk$')"
  done
done

finish interrupted-batch
