#!/usr/bin/env bash
# Where a run meets the system around it: where the output really goes
# (descriptors behind /dev/stdout, appends, pipes), a file size limit, a
# source that changes while it is read, a name that is not UTF-8, a
# write-protected target as root, a target that vanishes for a moment, and
# one that appears while a batch's save waits for its group.
# The file system is faked with strace; a run is stopped after its first
# read by a preloaded library (tests/cli/stop_point.cpp).
# Exit 77 (skipped) where strace cannot trace.
set -euo pipefail
cli=$(realpath "$1")
stop=$(realpath "$2")
source "$(dirname "$0")/checks.sh"
need_strace
# The library goes in front of the sanitizer's runtime.
export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

printf '2026/01/05 "memo" &f($red,09:00)\r\nE:x E:y\r\n' > s.rpk
"$cli" -o - s.rpk > expected
[ -s expected ]

# Descriptors named as paths are written in place through the descriptor,
# as "-o -" is: an appended log keeps its lines, a pipe gets the bytes.
for target in /dev/stdout /proc/self/fd/1 /dev/fd/1; do
  printf 'earlier\n' > log
  code=0; "$cli" -o "$target" s.rpk >> log || code=$?
  check "$target >> log: exit code" 0 "$code"
  check "$target >> log: appended" "$( (printf 'earlier\n'; cat expected) | md5sum)" "$(md5sum < log)"
  code=0; "$cli" -o "$target" s.rpk | cat > piped || code=${PIPESTATUS[0]}
  check "$target | cat: exit code" 0 "$code"
  check "$target | cat: bytes" "$(md5sum < expected)" "$(md5sum < piped)"
done
printf 'earlier\n' > log
code=0; "$cli" -o /dev/fd/3 s.rpk 3>> log || code=$?
check "/dev/fd/3 3>> log: exit code" 0 "$code"
check "/dev/fd/3 3>> log: appended" "$( (printf 'earlier\n'; cat expected) | md5sum)" "$(md5sum < log)"
code=0; err=$("$cli" -o /dev/fd/3 s.rpk 2>&1 3< expected) || code=$?
check "descriptor open for reading: exit code" 1 "$code"
check "descriptor open for reading: message" \
  "rpk2kvd-cli: s.rpk: ファイル \"/dev/fd/3\" を作成できません。Bad file descriptor" "$err"

# Standard output that is the source itself is refused before anything is
# written, whichever way it is named.
for target in - /dev/stdout; do
  cp s.rpk self.rpk
  code=0; err=$("$cli" -o "$target" self.rpk 2>&1 >> self.rpk) || code=$?
  check "-o $target SRC >> SRC: exit code" 1 "$code"
  case $target in -) named="$work/self.rpk" ;; *) named=$target ;; esac
  check "-o $target SRC >> SRC: message" \
    "rpk2kvd-cli: self.rpk: ファイル \"$named\" は変換元と同じファイルのため、変換結果で上書きできません。" "$err"
  check "-o $target SRC >> SRC: source kept" "$(md5sum < s.rpk)" "$(md5sum < self.rpk)"
done

# A file size limit makes the write fail like a full disk, for that file
# only: the batch goes on, and nothing is left of the failed target.
mkdir limit
lines '2026/01/01 x' 300000 > limit/big.rpk
cp s.rpk limit/small.rpk
"$cli" -o - limit/small.rpk > small.expected
code=0; err=$(ulimit -f 64 && "$cli" limit/big.rpk limit/small.rpk 2>&1) || code=$?
check "file size limit: exit code" 1 "$code"
check "file size limit: message" "rpk2kvd-cli: limit/big.rpk: ストリームへの書き込みエラー
rpk2kvd-cli: 変換 1 件、スキップ 0 件、失敗 1 件" "$err"
check "file size limit: the next file converted" "$(md5sum < small.expected)" \
  "$(md5sum < limit/small.kvd)"
check "file size limit: nothing else written" "big.rpk small.kvd small.rpk" "$(ls limit | tr '\n' ' ' | sed 's/ $//')"

# A name in code page 932 (テスト), not UTF-8: its bytes are the header's.
sjis=$'\x83\x65\x83\x58\x83\x67'
printf 'x\r\n' > "$sjis.rpk"
code=0; "$cli" "$sjis.rpk" || code=$?
check "Shift-JIS name: exit code" 0 "$code"
check "Shift-JIS name: header" "$(printf '=?/?/? %s\r\nx\r\n' "$sjis" | od -An -tx1)" \
  "$(od -An -tx1 < "$sjis.kvd")"

# A target without any write permission bit is write-protected for root too.
printf 'x\r\n' > p.rpk
printf 'old' > p.kvd
chmod 0444 p.kvd
code=0; err=$("$cli" p.rpk 2>&1) || code=$?
check "write-protected target: exit code" 1 "$code"
check "write-protected target: message" \
  "rpk2kvd-cli: p.rpk: ファイル \"$work/p.kvd\" を作成できません。Permission denied" "$err"
check "write-protected target: kept" old "$(cat p.kvd)"

# A target seen by the check that is gone when it is opened (a file system
# whose rename is not atomic shows that for a moment) is a new target.
printf 'old' > v.kvd
code=0
strace -o /dev/null -P "$work/v.kvd" -e trace=openat -e inject=openat:error=ENOENT:when=1 \
  "$cli" -o "$work/v.kvd" s.rpk || code=$?
check "target gone for a moment: exit code" 0 "$code"
check "target gone for a moment: converted" "$(md5sum < expected)" "$(md5sum < v.kvd)"

# A source changed while it is read, its line count kept, is refused and
# nothing is written. The run stops after its first read of the source; the
# change is made there, and then the run goes on.
lines '2026/01/05 "memo" &f($red,09:00)' 4M > big.rpk
printf 'no break at the end' >> big.rpk
mkfifo said resume
exec 3<> said
changed() {  # NAME COMMAND...: runs COMMAND during a stopped run
  local name=$1; shift
  cp big.rpk c.rpk
  printf 'old' > c.kvd
  RPK_STOP_AT="read:$work/c.rpk" RPK_STOP_SAY="$work/said" RPK_STOP_RESUME="$work/resume" \
    LD_PRELOAD="$stop" "$cli" c.rpk 2> err &
  pid=$!
  read -t 60 -r _ <&3
  "$@"
  echo > resume
  code=0; wait "$pid" || code=$?
  pid=
  check "$name: exit code" 1 "$code"
  check "$name: message" "rpk2kvd-cli: c.rpk: ファイル $work/c.rpk は変換中に変更されました。" "$(cat err)"
  check "$name: old target kept" old "$(cat c.kvd)"
}
changed "8 bytes rewritten in place" \
  sh -c 'printf XXXXXXXX | dd of=c.rpk bs=1 seek=1000 conv=notrunc status=none'
changed "last line lengthened" sh -c 'printf " more" >> c.rpk'

# A target that appears while a folder's save waits for its group: the run
# stops at the open of the nameless file, which a batch makes only when it
# commits the group, and the target is made there. It is replaced, as one
# that was there would be; kept as the backup under --backup; kept and the
# source skipped under --no-clobber.
mkdir folder
cp s.rpk folder/
for row in "replaced::" "backed up:--backup:theirs" "kept:--no-clobber:"; do
  IFS=: read -r name option backup <<< "$row"
  rm -f folder/s.kvd*
  # shellcheck disable=SC2086
  RPK_STOP_AT=tmpfile RPK_STOP_SAY="$work/said" RPK_STOP_RESUME="$work/resume" \
    LD_PRELOAD="$stop" "$cli" -q $option folder 2> err &
  pid=$!
  read -t 60 -r _ <&3
  echo theirs > folder/s.kvd
  echo > resume
  code=0; wait "$pid" || code=$?
  pid=
  check "appeared in a group, $name: exit code" 0 "$code"
  if [ "$option" == --no-clobber ]; then
    check "appeared in a group, $name: target" theirs "$(cat folder/s.kvd)"
  else
    check "appeared in a group, $name: target" "$(md5sum < expected)" "$(md5sum < folder/s.kvd)"
  fi
  check "appeared in a group, $name: backup" "$backup" "$(cat folder/s.kvd.bak 2> /dev/null || true)"
  check "appeared in a group, $name: nothing else left" "s.kvd${backup:+ s.kvd.bak} s.rpk" \
    "$(ls folder | tr '\n' ' ' | sed 's/ $//')"
done

finish system-edges
