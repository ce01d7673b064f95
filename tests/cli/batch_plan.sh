#!/usr/bin/env bash
# The batch plans before it writes, on the real binary: small trees with one
# target reached twice (by case, by "./", by a link, through a folder named
# twice), targets and backups that are folders, names too long, targets that
# already hold the result, a source that is another source's target. For
# each tree the dry run comes first and must predict the real run's exit
# code and summary, and must leave the tree as it was; the real run with
# -j 4 must give what -j 1 gives (files, messages, exit code). Then the
# sequences: --backup twice, --backup again after an interrupt, a target
# that appears between plan and save, and a low open-file limit.
# Exit 77 (skipped) where strace cannot trace (the sequences need it).
set -euo pipefail
cli=$(realpath "$1")
stop=$(realpath "$2")
# The stop point is preloaded in front of the sanitizers' runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
source "$(dirname "$0")/checks.sh"
need_strace
set -m

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$(cd "$(dirname "$0")/../data" && pwd)
t="$work/t"
export LC_ALL=C

# 253 bytes without an extension: its target (with ".kvd") is too long.
long=$(printf 'l%.0s' $(seq 1 253))
# 251 bytes and ".rpk": its target fits, the target's ".bak" does not.
fits=$(printf 'f%.0s' $(seq 1 251))

# make ROW: the row's tree in $t.
make() {
  rm -rf "$t"
  mkdir -p "$t"
  cd "$t"
  case $1 in
    case)
      cp "$data/header.rpk" a.RPK
      cp "$data/calendar.rpk" a.rpk
      echo edited > a.kvd ;;
    twice | dot)
      cp "$data/calendar.rpk" a.rpk
      cp "$data/header.rpk" a.RPK ;;
    link)
      mkdir s u
      cp "$data/calendar.rpk" s/a.rpk
      cp "$data/header.rpk" u/a.rpk
      ln -s ../u/a.kvd s/a.kvd ;;
    folder)
      mkdir real
      cp "$data/calendar.rpk" real/a.rpk
      ln -s real alias ;;
    target-folder)
      cp "$data/calendar.rpk" a.rpk
      cp "$data/header.rpk" b.rpk
      mkdir a.kvd
      ln -s a.kvd b.kvd ;;
    backup-folder)
      cp "$data/calendar.rpk" a.rpk
      echo edited > a.kvd
      mkdir a.kvd.bak ;;
    long)
      cp "$data/calendar.rpk" "$long"
      cp "$data/header.rpk" "$fits.rpk"
      echo edited > "$fits.kvd" ;;
    unchanged)
      cp "$data/calendar.rpk" a.rpk
      "$cli" -o - a.rpk > a.kvd
      cp "$data/header.rpk" b.rpk
      echo edited > b.kvd ;;
    backup-link)
      mkdir sub
      cp "$data/calendar.rpk" a.rpk
      echo edited > sub/x.kvd
      ln -s sub/x.kvd a.kvd ;;
    chain)
      # b.rpk is a.rpk's target: read after a.rpk's result is there.
      cp "$data/calendar.rpk" a.rpk
      cp "$data/header.rpk" a.kvd
      ln -s a.kvd b.rpk ;;
  esac
}

# Every entry of $t: a file's checksum, a link's target, a folder.
snapshot() {
  (cd "$t" && find . -mindepth 1 | LC_ALL=C sort | while read -r f; do
    if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"
    elif [ -d "$f" ]; then echo "$f/"
    else echo "$f $(md5sum < "$f" | cut -c1-12)"; fi
  done)
}

# run OUT OPTIONS...: runs in $t; OUT.code, OUT.out, OUT.err.
run() {
  local out=$1
  shift
  local code=0
  (cd "$t" && "$cli" "$@" > "$out.out" 2> "$out.err") || code=$?
  echo "$code" > "$out.code"
}

summary() { grep -E '変換 [0-9]+ 件' "$1.err" || true; }

# row NAME EXIT SUMMARY CHECK OPTIONS...: CHECK (a shell condition, in $t)
# holds after the real run.
row() {
  local name=$1 exit=$2 expected=$3 condition=$4
  shift 4
  make "$name"
  local before
  before=$(snapshot)
  run "$work/dry" -n "$@"
  check "$name: dry run writes nothing" "$before" "$(snapshot)"
  run "$work/one" -j 1 "$@"
  local one
  one=$(snapshot)
  check "$name: exit code" "$exit" "$(cat "$work/one.code")"
  check "$name: summary" "rpk2kvd-cli: $expected" "$(summary "$work/one")"
  check "$name: dry run's exit code" "$exit" "$(cat "$work/dry.code")"
  check "$name: dry run's summary" "rpk2kvd-cli: $expected" "$(summary "$work/dry")"
  check "$name: files" yes "$(cd "$t" && eval "$condition" && echo yes || echo no)"
  # Every failure the dry run predicted, in its words, and no other.
  check "$name: failures as the dry run said" \
    "$(sed -n 's/^\(.*\): 失敗します: /rpk2kvd-cli: \1: /p' "$work/dry.out")" \
    "$(grep -av '変換 [0-9]* 件\|同じ内容のため\|既にあるため\|変換結果が空' "$work/one.err" || true)"
  make "$name"
  run "$work/four" -j 4 "$@"
  check "$name: -j 4 files" "$one" "$(snapshot)"
  check "$name: -j 4 messages" "$(cat "$work/one.err")" "$(cat "$work/four.err")"
  check "$name: -j 4 exit code" "$exit" "$(cat "$work/four.code")"
}

# like FILE DATA: FILE is DATA's conversion, but for the header's name.
like() { [ "$(tail -n +2 "$1")" == "$(tail -n +2 "$data/$2")" ]; }
kvd() { "$cli" -o - "$1"; }

row case 1 "変換 1 件、スキップ 0 件、失敗 1 件" \
  'like a.kvd header.kvd && [ "$(cat a.kvd.bak)" == edited ] && [ ! -e a.kvd.bak.001 ]' \
  --backup .
check "case: the refusal names both" 1 \
  "$(grep -ac '"\./a.kvd" には先に "\./a.RPK" の変換結果を書き込むため' "$work/one.err")"
row twice 1 "変換 1 件、スキップ 0 件、失敗 1 件" 'like a.kvd calendar.kvd' \
  --no-clobber a.rpk a.rpk
row dot 1 "変換 1 件、スキップ 0 件、失敗 1 件" 'like a.kvd calendar.kvd' \
  --no-clobber a.rpk ./a.RPK
row link 1 "変換 1 件、スキップ 0 件、失敗 1 件" \
  '[ -L s/a.kvd ] && like u/a.kvd calendar.kvd' -r s u
row folder 1 "変換 1 件、スキップ 0 件、失敗 1 件" 'like real/a.kvd calendar.kvd' \
  real alias
row target-folder 1 "変換 0 件、スキップ 0 件、失敗 2 件" '[ -d a.kvd ] && [ -L b.kvd ]' .
row backup-folder 1 "変換 0 件、スキップ 0 件、失敗 1 件" \
  '[ "$(cat a.kvd)" == edited ] && [ -d a.kvd.bak ]' --backup .
row long 1 "変換 0 件、スキップ 0 件、失敗 2 件" \
  '[ "$(cat "$fits.kvd")" == edited ] && [ ! -e "$long.kvd" ]' --backup "$long" "$fits.rpk"
check "long: the reason" 2 "$(grep -ac 'File name too long' "$work/one.err")"
row unchanged 0 "変換 1 件、スキップ 1 件、失敗 0 件" \
  '[ ! -e a.kvd.bak ] && [ "$(cat b.kvd.bak)" == edited ] && like a.kvd calendar.kvd' \
  --backup .
check "unchanged: said" 1 "$(grep -ac '"\./a.kvd" は既に変換結果と同じ内容のため' "$work/one.err")"
row backup-link 0 "変換 1 件、スキップ 0 件、失敗 0 件" \
  '[ -L a.kvd ] && like sub/x.kvd calendar.kvd && [ "$(cat sub/x.kvd.bak)" == edited ]' \
  --backup .
check "backup-link: the dry run names the backup the run takes" 1 \
  "$(grep -ac '元のファイルは "./sub/x.kvd.bak" に残します' "$work/dry.out")"
row chain 0 "変換 2 件、スキップ 0 件、失敗 0 件" \
  'like a.kvd calendar.kvd && [ -s b.kvd ]' .
make chain
kvd a.rpk > "$work/a.kvd"
check "chain: b.rpk read after a.rpk's result" "$(kvd "$work/a.kvd" | tail -n +2)" \
  "$("$cli" -j 4 . > /dev/null 2>&1; tail -n +2 b.kvd)"

# The dry run names the backup the run then takes.
make case
echo older > a.kvd.bak
run "$work/dry" -n --backup a.RPK
check "dry run names the numbered backup" 1 "$(grep -ac '元のファイルは "a.kvd.bak.001" に残します' "$work/dry.out")"

# --backup twice, the user's edit in between: each edit has a backup of its
# own, named in the order they were taken.
make twice
echo edited > a.kvd
"$cli" --backup a.rpk 2> /dev/null
echo edited again > a.kvd
"$cli" --backup a.rpk 2> /dev/null
"$cli" --backup a.rpk 2> "$work/third.err"
check "backup twice: the first edit" edited "$(cat a.kvd.bak)"
check "backup twice: the second edit" "edited again" "$(cat a.kvd.bak.001)"
check "backup twice: a third run takes no backup" "a.RPK a.kvd a.kvd.bak a.kvd.bak.001 a.rpk" \
  "$(ls | tr '\n' ' ' | sed 's/ $//')"

# --backup again after an interrupt: every edited target is still in some
# file, and the second run finishes the rest. The run stops once it has read
# the fourth source's first bytes (the preloaded stop point says so through a
# FIFO). The first three are converted by then but their saves may still be
# in their group's commit: the summary counts those made durable, and each of
# them the second run finds done; the three never started it converts.
rm -rf "$t"
mkdir -p "$t"
cd "$t"
for i in 1 2 3 4 5 6; do
  cp "$data/calendar.rpk" "c$i.rpk"
  echo "edited $i" > "c$i.kvd"
done
mkfifo "$work/said"
exec 3<> "$work/said"
# In the background, so that the shell does not take the interrupt as its own.
RPK_STOP_AT="read:$t/c4.rpk" RPK_STOP_SAY="$work/said" LD_PRELOAD="$stop" \
  "$cli" --backup . 2> "$work/interrupted.err" &
pid=$!
read -t 60 -r _ <&3
kill -INT "$pid"
code=0
{ wait "$pid"; } 2> /dev/null || code=$?
check "interrupted: exit status" 130 "$code"
before=$(summary "$work/interrupted" | sed -n 's/.*変換 \([0-9]*\) 件、スキップ 0 件、失敗 0 件$/\1/p')
check "interrupted: the summary so far" yes "$([[ $before =~ ^[0-3]$ ]] && echo yes || echo "no: $(summary "$work/interrupted")")"
"$cli" --backup -j 2 . 2> "$work/rerun.err"
lost=
for i in 1 2 3 4 5 6; do
  grep -aqx "edited $i" c$i.kvd* || lost="$lost $i"
  like "c$i.kvd" calendar.kvd || lost="$lost target$i"
done
check "interrupted, then again: nothing lost, all converted" "" "$lost"
check "interrupted, then again: no second backup" "" "$(ls | grep '\.bak\.' || true)"
# Those said converted before the interrupt are left alone; so is one whose
# save was done as the interrupt came.
again=$(summary "$work/rerun" | sed -n 's/.*変換 \([0-9]*\) 件、スキップ \([0-9]*\) 件、失敗 0 件$/\1 \2/p')
read -r converted skipped <<< "${again:-x x}"
check "interrupted, then again: the done ones unchanged" yes \
  "$( ((converted + skipped == 6 && skipped >= ${before:-9} && converted >= 3)) 2> /dev/null \
      && echo yes || echo "no: $(summary "$work/rerun")")"

# A target that appears between the plan and the save is kept, and the file
# counts as skipped. The run stops (SIGSTOP, injected) at the open of its
# nameless file, the third open of the folder's path (the plan's, the
# save's, the file's); the target is made while it stands.
make twice
strace -f -o /dev/null -P "$t" -e trace=openat -e inject=openat:signal=SIGSTOP:when=3 \
  "$cli" --no-clobber "$t/a.rpk" 2> "$work/raced.err" &
tracer=$!
pid=
for _ in $(seq 1 600); do
  [ -z "$pid" ] && pid=$(ps -o pid= --ppid "$tracer" | tr -d ' ' || true)
  [ -n "$pid" ] && [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2> /dev/null)" == T ] && break
  sleep 0.05
done
echo theirs > a.kvd
kill -CONT "$pid"
code=0
wait "$tracer" || code=$?
check "appeared meanwhile: exit status" 0 "$code"
check "appeared meanwhile: kept" theirs "$(cat a.kvd)"
check "appeared meanwhile: said" 1 "$(grep -ac 'a.kvd" は既にあるため、変換しませんでした' "$work/raced.err")"
check "appeared meanwhile: nothing else left" "a.RPK a.kvd a.rpk" "$(ls | tr '\n' ' ' | sed 's/ $//')"

# -j takes no more files at once than the open-file limit leaves room for;
# where even one file has too few, the reason is said in our words.
rm -rf "$t"
mkdir -p "$t"
cd "$t"
for i in $(seq 1 12); do cp "$data/calendar.rpk" "c$i.rpk"; done
code=0
(ulimit -n 16 && exec "$cli" -j 8 .) 2> "$work/limit.err" || code=$?
check "ulimit -n 16, -j 8: exit status" 0 "$code"
check "ulimit -n 16, -j 8: summary" "rpk2kvd-cli: 変換 12 件、スキップ 0 件、失敗 0 件" \
  "$(summary "$work/limit")"
# Running out anyway is said in our words, never a library's text: the
# system's answer is injected at the sources' opens, and at the converter's
# (whose loading hides the reason, so the program looks for a descriptor on
# /dev/null).
gconv=$(dirname "$(find /usr/lib /usr/lib64 -name gconv-modules.cache 2> /dev/null | head -n 1)")
sources=()
for i in $(seq 1 12); do sources+=(-P "$t/c$i.rpk"); done
for row in "sources:${sources[*]}" \
  "converter:-P $gconv/gconv-modules.cache -P $gconv/CP932.so -P /dev/null"; do
  rm -f ./*.kvd
  code=0
  # shellcheck disable=SC2086
  strace -f -o /dev/null ${row#*:} -e trace=openat -e inject=openat:error=EMFILE \
    "$cli" -j 8 "$t" 2> "$work/starved.err" || code=$?
  check "no descriptor (${row%%:*}): exit status" 1 "$code"
  check "no descriptor (${row%%:*}): every failure says why, in our words" 12 \
    "$(grep -ac '開いているファイルが多すぎます' "$work/starved.err" || true)"
  check "no descriptor (${row%%:*}): no library's text" 0 \
    "$(grep -aci 'iconv\|too many' "$work/starved.err" || true)"
done

finish batch-plan
