#!/usr/bin/env bash
# Ctrl-C in a batch of several files at once: the whole batch ends with the
# status of the interrupt, no temporary file of any file in flight is left,
# the targets finished before stay, and the line that says so comes before
# the summary so far. Each large file's save stops at its first buffer
# written, through a preloaded library (tests/cli/stop_point.cpp), which
# also makes O_TMPFILE fail so that each save has a named temporary file to
# remove; the interrupt comes once every one has stopped. Nothing is timed.
set -euo pipefail
cli=$(realpath "$1")
stop=$(realpath "$2")
source "$(dirname "$0")/checks.sh"
# Job control, so that background runs do not start with SIGINT ignored.
set -m
# The library goes in front of the sanitizer's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
data=$(cd "$(dirname "$0")/../data" && pwd)
mkfifo "$work/said"
exec 3<> "$work/said"

batch="$work/batch"
mkdir -p "$batch"
cp "$data/calendar.rpk" "$data/header.rpk" "$batch"
for name in x y z; do
  lines '2026/01/05 "memo" &f($red,09:00)' 2M > "$batch/$name.rpk"
done
sources=$(ls "$batch")

# JOBS SIGNAL MODE: MODE "named" as without O_TMPFILE. The two small files
# come first in the batch's order, so they are done once the large ones
# (one per thread) have all stopped.
for case in "3 INT named" "3 TERM named" "1 INT named" "1 TERM named" "3 TERM nameless"; do
  read -r jobs signal mode <<< "$case"
  what="-j $jobs, $signal, $mode"
  named=
  [ "$mode" == named ] && named=1
  rm -f "$batch"/*.kvd*
  RPK_NO_TMPFILE=$named RPK_STOP_AT=write RPK_STOP_SAY="$work/said" LD_PRELOAD="$stop" \
    "$cli" -j "$jobs" "$batch" 2> "$work/err" &
  pid=$!
  for _ in $(seq 1 "$jobs"); do read -t 60 -r _ <&3; done
  check "$what: temporary files in flight" "$([ "$mode" == named ] && echo "$jobs" || echo 0)" \
    "$(ls "$batch" | grep -cE '^[xyz]\.kvd\.tmp' || true)"
  kill -"$signal" "$pid"
  code=0; { wait "$pid"; } 2>/dev/null || code=$?
  pid=
  check "$what: exit status" $((128 + $(kill -l "$signal"))) "$code"
  check "$what: only the finished targets" "calendar.kvd header.kvd" \
    "$(ls "$batch" | grep -v '\.rpk$' | tr '\n' ' ' | sed 's/ $//')"
  for name in calendar header; do
    check "$what: $name.kvd whole" "" "$(cmp "$data/$name.kvd" "$batch/$name.kvd" 2>&1)"
  done
  check "$what: said so, with the summary so far" "rpk2kvd-cli: 中断しました
rpk2kvd-cli: 変換 2 件、スキップ 0 件、失敗 0 件" "$(cat "$work/err")"
  check "$what: sources untouched" "$sources" "$(ls "$batch" | grep '\.rpk$')"
done

finish interrupted-batch
