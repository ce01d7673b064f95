#!/usr/bin/env bash
# A save that is interrupted, aborted, killed or cut off by a power loss must
# leave the old target whole and, but for an abort, no temporary file behind.
# The run is stopped at its first buffer written to the temporary file by a
# preloaded library (tests/cli/stop_point.cpp), which can also make O_TMPFILE
# fail as on a file system without it; strace shows the order of the syncs,
# for one save and for a folder's group commit.
# Nothing here is timed.
# Exit 77 (skipped) where strace cannot trace.
set -euo pipefail
cli=$1
stop=$2
source "$(dirname "$0")/checks.sh"
need_strace
# Job control, so that background runs do not start with SIGINT and SIGQUIT
# ignored (the program leaves ignored signals alone).
set -m
# The library goes in front of the sanitizer's runtime.
export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

src="$work/s.rpk"
out="$work/out"
mkdir -p "$out"
lines '2026/01/05 "memo" &f($red,09:00)' 3M > "$src"
# Where a stopped run says so: open for reading and writing, so that it
# never ends and a reader waits for the next line.
mkfifo "$work/said" "$work/resume"
exec 3<> "$work/said"

# stopped MODE [RESUME]: starts a conversion to $out/t.kvd that stops at its
# first buffer written, and returns once it is there, the process in $pid
# and its temporary file in $fd_link. MODE "named": as without O_TMPFILE.
# RESUME: the run goes on once a line is written to $work/resume. The
# command in $launch, if any, starts the program.
launch=()
stopped() {
  local named=
  [ "$1" == named ] && named=1
  printf 'old' > "$out/t.kvd"
  RPK_NO_TMPFILE=$named RPK_STOP_AT=write RPK_STOP_SAY="$work/said" RPK_STOP_RESUME=${2:+$work/resume} \
    LD_PRELOAD="$stop" "${launch[@]}" "$cli" -o "$out/t.kvd" "$src" 2> "$work/err" > /dev/null &
  pid=$!
  read -t 60 -r _ <&3
  fd_link=
  for fd in /proc/"$pid"/fd/*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    case "$link" in "$out"/t.kvd.tmp* | "$out"/\#*) fd_link=$link ;; esac
  done
}

ended() {  # the stopped run's exit status, in $code
  code=0
  { wait "$pid"; } 2>/dev/null || code=$?
  pid=
}

kind() {  # what the open temporary file is
  case "$fd_link" in "$out"/t.kvd.tmp*) echo named ;; "$out"/\#*" (deleted)") echo nameless ;; *) echo "?" ;; esac
}

# While it is written, the result has no name where the file system allows
# that; a kill leaves nothing, and the old target stays.
stopped nameless
check "nameless: temporary file open" nameless "$(kind)"
check "nameless: no name while written" "t.kvd" "$(ls "$out")"
kill -KILL "$pid"
ended
check "nameless: killed, nothing left" "t.kvd" "$(ls "$out")"
check "nameless: killed, old target kept" old "$(head -c 100 "$out/t.kvd")"

# Interrupts end the run with 128 + the signal, say so, and remove a named
# temporary file; so do the other signals that end a process by default and
# come from outside (timers, the user signals, a real-time one), tried with a
# named file, the one that could be left behind.
for signal in INT TERM HUP QUIT ALRM VTALRM USR1 USR2 RTMIN; do
  modes=(named nameless)
  case $signal in INT | TERM | HUP | QUIT) ;; *) modes=(named) ;; esac
  for mode in "${modes[@]}"; do
    stopped "$mode"
    check "$signal ($mode): temporary file open" "$mode" "$(kind)"
    kill -"$signal" "$pid"
    ended
    check "$signal ($mode): exit status" $((128 + $(kill -l "$signal"))) "$code"
    check "$signal ($mode): said so" "rpk2kvd-cli: 中断しました" "$(cat "$work/err")"
    check "$signal ($mode): nothing left" "t.kvd" "$(ls "$out")"
    check "$signal ($mode): old target kept" old "$(head -c 100 "$out/t.kvd")"
  done
done

# SIGPIPE from outside is ignored: the run goes on. A pipe closed by its
# reader is a failed write, reported as such.
"$cli" -o - "$src" > "$work/expected"
stopped named resume
kill -PIPE "$pid"
echo > "$work/resume"
ended
check "PIPE from outside: exit status" 0 "$code"
check "PIPE from outside: converted" "" "$(cmp "$work/expected" "$out/t.kvd" 2>&1)"
code=0; "$cli" -o - "$src" 2> "$work/err" | head -c 1 > /dev/null || code=${PIPESTATUS[0]}
check "closed pipe: exit status" 1 "$code"
check "closed pipe: message" "rpk2kvd-cli: $src: ストリームへの書き込みエラー" "$(cat "$work/err")"

# A signal the run was started ignoring (nohup) stays ignored: the run goes on.
launch=(nohup)
stopped named resume
launch=()
kill -HUP "$pid"
echo > "$work/resume"
ended
check "HUP ignored from the start: exit status" 0 "$code"
check "HUP ignored from the start: converted" "" "$(cmp "$work/expected" "$out/t.kvd" 2>&1)"

# An abort() inside the save is not caught: it ends the run at once, the old
# target whole. A nameless temporary file goes with the process; a named one
# (a file system without O_TMPFILE) stays, since nothing runs after an abort.
for case in "tmpfile nameless t.kvd" "write nameless t.kvd" "write named t.kvd t.kvd.tmp"; do
  read -r at mode left <<< "$case"
  named=
  [ "$mode" == named ] && named=1
  rm -f "$out"/*
  printf 'old' > "$out/t.kvd"
  code=0
  { timeout 20 env RPK_NO_TMPFILE=$named RPK_STOP_AT="$at" RPK_STOP_ABORT=1 LD_PRELOAD="$stop" \
    "$cli" -o "$out/t.kvd" "$src"; } 2> /dev/null || code=$?
  check "abort at $at ($mode): exit status" $((128 + $(kill -l ABRT))) "$code"
  check "abort at $at ($mode): old target kept" old "$(cat "$out/t.kvd")"
  check "abort at $at ($mode): files" "$left" "$(ls "$out" | sed -E 's/tmp[0-9]+$/tmp/' | tr '\n' ' ' | sed 's/ $//')"
done

# Durability: the file's data is synced before its name replaces the target,
# and the folder after the rename.
printf 'old' > "$out/t.kvd"
code=0
strace -f -o "$work/trace" -e trace=openat,fsync,linkat,rename,renameat,renameat2 \
  "$cli" -o "$out/t.kvd" "$src" || code=$?
check "sync order: exit status" 0 "$code"
# The save's own open of the folder is the last one (the plan looks at it first).
folder=$(grep -oE "openat\(AT_FDCWD, \"$out\", [^)]*\) = [0-9]+" "$work/trace" | grep -oE '[0-9]+$' | tail -n 1 || true)
file=$(grep -oE "openat\($folder, \"\.\", [^)]*O_TMPFILE[^)]*\) = [0-9]+" "$work/trace" | grep -oE '[0-9]+$' || true)
check "sync order" "fsync $file linkat $file rename $folder fsync $folder" \
  "$(grep -oE '(fsync|linkat|rename[a-z0-9]*)\([0-9]+' "$work/trace" |
     sed -E 's/rename[a-z0-9]*/rename/; s/\(/ /' | tr '\n' ' ' | sed 's/ $//')"
check "sync order: converted" "" "$(cmp "$work/expected" "$out/t.kvd" 2>&1)"

# The same order in a folder's group commit, where the files are written and
# synced on threads of their own and each new nameless file is linked under
# its name: no link before its file's sync has returned, and every link
# followed by a sync of the folder. (The power-loss test cannot show this:
# FUSE has no O_TMPFILE, so there the named temporary file and its rename
# run.) A call that two threads interleave is split by strace into its start
# and its end; each event is taken where it happens.
rm -rf "$work/group"
mkdir "$work/group"
for name in a b c d; do cp "$src" "$work/group/$name.rpk"; done
code=0
strace -f -o "$work/trace" -e trace=openat,fdatasync,linkat,fsync \
  "$cli" -q -j 2 "$work/group" || code=$?
check "group sync order: exit status" 0 "$code"
check "group sync order" "4 linked, all synced first, all named durably" "$(awk '
  function call(text) { return substr(text, 1, index(text, "(") - 1) }
  function first(text) {
    # A link through /proc/self/fd/N (without the right to link by descriptor) is of N.
    if (match(text, /\/proc\/self\/fd\/[0-9]+/)) return substr(text, RSTART + 14, RLENGTH - 14) + 0
    sub(/^[a-z0-9]*\(/, "", text); return text + 0
  }
  function started(text, pid) {
    if (call(text) == "linkat" && text ~ /AT_EMPTY_PATH|\/proc\/self\/fd/) {
      fd = first(text)
      if (!synced[fd]) bad = bad " linked-before-synced:" fd
    }
  }
  function ended(text, result) {
    fd = first(text)
    if (result !~ /^-?[0-9]+/ || result + 0 < 0) return
    if (call(text) == "fdatasync") synced[fd] = 1
    if (call(text) == "linkat" && text ~ /AT_EMPTY_PATH|\/proc\/self\/fd/) { ++linked; waiting[fd] = 1 }
    if (call(text) == "fsync") for (f in waiting) delete waiting[f]
    if (call(text) == "openat" && text ~ /O_TMPFILE/) synced[result + 0] = 0
  }
  {
    pid = $1; line = $0; sub(/^[0-9]+ +/, "", line)
    if (line ~ /<unfinished \.\.\.>$/) { sub(/ *<unfinished \.\.\.>$/, "", line); open[pid] = line; started(line, pid); next }
    if (line ~ /^<\.\.\. [a-z0-9]+ resumed>/) { text = open[pid]; sub(/^.*= /, "", line); ended(text, line); next }
    if (line !~ / = /) next
    result = line; sub(/^.*= /, "", result)
    started(line, pid); ended(line, result)
  }
  END {
    for (f in waiting) bad = bad " never-durable:" f
    print linked " linked" (bad == "" ? ", all synced first, all named durably" : bad)
  }' "$work/trace")"
check "group sync order: converted" "a.kvd b.kvd c.kvd d.kvd" \
  "$(ls "$work/group" | grep '\.kvd$' | tr '\n' ' ' | sed 's/ $//')"

# --backup: the old target gets its backup name by a link (which never
# replaces) before the result takes its own name. A failure of either
# leaves the old target under one name or both, and no temporary file. The
# first link gives the nameless result its temporary name.
for step in linkat:when=2 renameat:when=1; do
  rm -f "$out"/*
  printf 'old' > "$out/t.kvd"
  code=0
  strace -f -o /dev/null -e trace=linkat,renameat -e inject="$step":error=EIO \
    "$cli" --backup -o "$out/t.kvd" "$src" 2>/dev/null || code=$?
  check "backup, $step fails: exit status" 1 "$code"
  check "backup, $step fails: old target kept" old "$(cat "$out/t.kvd")"
  check "backup, $step fails: names" "$([ "${step%%:*}" == linkat ] && echo t.kvd || echo t.kvd t.kvd.bak)" \
    "$(ls "$out" | tr '\n' ' ' | sed 's/ $//')"
done
check "backup, rename fails: old target as backup" old "$(cat "$out/t.kvd.bak")"

finish interrupted-save
