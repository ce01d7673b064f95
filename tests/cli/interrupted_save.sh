#!/usr/bin/env bash
# A save that is interrupted, killed or cut off by a power loss must leave the
# old target whole and no temporary file behind. The real binary runs under
# strace, which slows its reads down so that a signal lands while the
# temporary file is open, can make O_TMPFILE fail as on a file system
# without it, and shows the order of the syncs. Nothing here is timed.
# Exit 77 (skipped) where strace cannot trace.
set -euo pipefail
cli=$1
source "$(dirname "$0")/checks.sh"
need_strace
# Job control, so that background runs do not start with SIGINT and SIGQUIT
# ignored (the program leaves ignored signals alone).
set -m

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src="$work/s.rpk"
out="$work/out"
mkdir -p "$out"
# 8 MB: eight blocks of reading in each of the two passes.
lines '2026/01/05 "memo" &f($red,09:00)' 8M > "$src"

# save MODE: starts a conversion to $out/t.kvd, slowed down, and returns once
# the temporary file is open, its descriptor in $fd_link and the process in
# $tracer and $pid. MODE "named" makes O_TMPFILE fail (the third open of a
# traced path: the source, the folder, the temporary file).
save() {
  local inject=()
  [ "$1" == named ] && inject=(-e inject=openat:error=EOPNOTSUPP:when=3)
  printf 'old' > "$out/t.kvd"
  strace -f -o /dev/null -P "$src" -P "$out" -e trace=read,openat \
    -e inject=read:delay_exit=100000 "${inject[@]}" "$cli" -o "$out/t.kvd" "$src" &
  tracer=$!
  pid=
  fd_link=
  for _ in $(seq 1 300); do
    [ -z "$pid" ] && pid=$(ps -o pid= --ppid "$tracer" | tr -d ' ' || true)
    if [ -n "$pid" ]; then
      for fd in /proc/"$pid"/fd/*; do
        link=$(readlink "$fd" 2>/dev/null) || continue
        case "$link" in "$out"/t.kvd.tmp* | "$out"/\#*) fd_link=$link; return ;; esac
      done
    fi
    sleep 0.05
  done
}

kind() {  # what the open temporary file is
  case "$fd_link" in "$out"/t.kvd.tmp*) echo named ;; "$out"/\#*" (deleted)") echo nameless ;; *) echo "?" ;; esac
}

# While it is written, the result has no name where the file system allows
# that; a kill leaves nothing, and the old target stays.
save nameless
check "nameless: temporary file open" nameless "$(kind)"
check "nameless: no name while written" "t.kvd" "$(ls "$out")"
kill -KILL "$pid"
{ wait "$tracer"; } 2>/dev/null || true
check "nameless: killed, nothing left" "t.kvd" "$(ls "$out")"
check "nameless: killed, old target kept" old "$(head -c 100 "$out/t.kvd")"

# Interrupts end the run with 128 + the signal and remove a named temporary
# file; so do the other signals that end a process by default (a timer, the
# user signals, a closed pipe), tried with a named file, the one that could
# be left behind.
for signal in INT TERM HUP QUIT ALRM USR1 USR2 PIPE; do
  modes=(named nameless)
  case $signal in INT | TERM | HUP | QUIT) ;; *) modes=(named) ;; esac
  for mode in "${modes[@]}"; do
    save "$mode"
    check "$signal ($mode): temporary file open" "$mode" "$(kind)"
    kill -"$signal" "$pid"
    code=0; { wait "$tracer"; } 2>/dev/null || code=$?
    check "$signal ($mode): exit status" $((128 + $(kill -l "$signal"))) "$code"
    check "$signal ($mode): nothing left" "t.kvd" "$(ls "$out")"
    check "$signal ($mode): old target kept" old "$(head -c 100 "$out/t.kvd")"
  done
done

# Durability: the file's data is synced before its name replaces the target,
# and the folder after the rename.
"$cli" -o - "$src" > "$work/expected"
printf 'old' > "$out/t.kvd"
code=0
strace -f -o "$work/trace" -e trace=openat,fsync,linkat,rename,renameat,renameat2 \
  "$cli" -o "$out/t.kvd" "$src" || code=$?
check "sync order: exit status" 0 "$code"
folder=$(grep -oE "openat\(AT_FDCWD, \"$out\", [^)]*\) = [0-9]+" "$work/trace" | grep -oE '[0-9]+$' || true)
file=$(grep -oE "openat\($folder, \"\.\", [^)]*O_TMPFILE[^)]*\) = [0-9]+" "$work/trace" | grep -oE '[0-9]+$' || true)
check "sync order" "fsync $file linkat $file rename $folder fsync $folder" \
  "$(grep -oE '(fsync|linkat|rename[a-z0-9]*)\([0-9]+' "$work/trace" |
     sed -E 's/rename[a-z0-9]*/rename/; s/\(/ /' | tr '\n' ' ' | sed 's/ $//')"
check "sync order: converted" "" "$(cmp "$work/expected" "$out/t.kvd" 2>&1)"

# --backup: the old target gets its second name before the result takes the
# first. A failure of either rename leaves the old target under one name or
# both, and no temporary file.
for when in 1 2; do
  rm -f "$out"/*
  printf 'old' > "$out/t.kvd"
  code=0
  strace -f -o /dev/null -e trace=renameat -e inject=renameat:error=EIO:when=$when \
    "$cli" --backup -o "$out/t.kvd" "$src" 2>/dev/null || code=$?
  check "backup, rename $when fails: exit status" 1 "$code"
  check "backup, rename $when fails: old target kept" old "$(cat "$out/t.kvd")"
  check "backup, rename $when fails: names" "$([ $when == 1 ] && echo t.kvd || echo t.kvd t.kvd.bak)" \
    "$(ls "$out" | tr '\n' ' ' | sed 's/ $//')"
done
check "backup, rename 2 fails: old target as backup" old "$(cat "$out/t.kvd.bak")"

finish interrupted-save
