#!/usr/bin/env bash
# What a power loss leaves of a run, cut after every one of its changing
# operations in turn. The program runs over lossyfs (tests/support), which
# keeps apart what was never synced and, at the cut, writes out only what a
# disk would still hold. After each cut: every source is untouched, every
# target is absent (when it was new), its old content or its whole new one,
# every backup holds an old content, and whatever the program had reported
# done (its exit, its summary) is there in full.
#
#   power_loss.sh PATH-TO-rpk2kvd-cli [PATH-TO-lossyfs]
#
# PATH may be a script that runs the program. POWER_LOSS_SCENARIOS picks
# scenarios by name. Exit 0: every cut consistent;
# 1: a violation, printed; 77: no FUSE on this machine.
set -euo pipefail
cli=$(realpath "$1")
lossyfs=$(realpath "${2:-${LOSSYFS:-}}")
source "$(dirname "$0")/checks.sh"
if [ ! -c /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
  echo "skipped: needs /dev/fuse and fusermount3"
  exit 77
fi
ulimit -c 0

# The backing folder on tmpfs: its inode numbers are never given twice.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/power_loss.XXXXXX")
fs_pid=
cleanup() {
  if [ -n "$fs_pid" ]; then
    fusermount3 -u -z "$work/run/mnt" 2>/dev/null || true
    kill -KILL "$fs_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

crlf() { printf '%s\r\n' "$@"; }

# The scenarios: each fills $seed and sets `args` (run in the folder).
scenario_new() {
  crlf '2026/01/05 "memo" &f($red,09:00)' 'E:x E:y' > "$seed/a.rpk"
  args=(a.rpk)
}
scenario_replaced() {
  crlf '2026/02/01 "lunch"' '%' 'room 3' '%' > "$seed/a.rpk"
  printf 'old\r\n' > "$seed/a.kvd"
  args=(a.rpk)
}
scenario_backup() {
  crlf '2026/03/01 "trip" &f($blue)' > "$seed/a.rpk"
  printf 'old\r\n' > "$seed/a.kvd"
  printf 'older\r\n' > "$seed/a.kvd.bak"
  crlf '2026/03/02 "desk"' > "$seed/b.rpk"
  printf 'old b\r\n' > "$seed/b.kvd"
  args=(--backup a.rpk b.rpk)
}
scenario_other_folder() {
  crlf '2026/04/01 "room" &f($c1,x)' > "$seed/a.rpk"
  mkdir "$seed/out"
  args=(-o out/x.kvd a.rpk)
}
scenario_folder() {
  mkdir "$seed/d"
  for n in a b c d e; do crlf "2026/07/0${#n} \"$n\" &f(\$c$n)" > "$seed/d/$n.rpk"; done
  printf 'old b\r\n' > "$seed/d/b.kvd"
  printf 'old e\r\n' > "$seed/d/e.kvd"
  args=(d)
}
scenario_folder_jobs() {
  mkdir "$seed/d"
  crlf '2026/05/01 "a" &f($c2)' > "$seed/d/a.rpk"
  crlf '2026/05/02 "b"' 'E:b' > "$seed/d/b.rpk"
  crlf '2026/05/03 "c" &f(1)' > "$seed/d/c.rpk"
  printf 'old b\r\n' > "$seed/d/b.kvd"
  args=(-j 2 d)
}
scenario_tree() {
  mkdir -p "$seed/t/s/u"
  crlf '2026/06/01 "top"' > "$seed/t/a.rpk"
  crlf '2026/06/02 "sub" &f($x)' > "$seed/t/s/b.rpk"
  crlf '2026/06/03 "deep"' > "$seed/t/s/u/c.rpk"
  printf 'old c\r\n' > "$seed/t/s/u/c.kvd"
  args=(-r t)
}

files() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n'); }
same() { [ -e "$1" ] && [ -e "$2" ] && cmp -s "$1" "$2"; }

# check_image NAME K REPORTED: the image in $work/run/image against the seed
# (before) and the reference run (after); REPORTED 1 when the program had
# reported the whole run done.
check_image() {
  local name=$1 k=$2 reported=$3 img=$work/run/image p state allowed bad=0
  while IFS= read -r p; do
    [ -n "$p" ] || continue
    if [ ! -e "$img/$p" ] && [ ! -L "$img/$p" ]; then
      state=absent
    elif same "$seed/$p" "$img/$p"; then
      state=old
    elif same "$ref/$p" "$img/$p"; then
      state=new
    elif [ ! -s "$img/$p" ]; then
      state=empty
    else
      state=other
    fi
    if same "$seed/$p" "$ref/$p"; then
      allowed=" old "  # not the program's to change (sources)
    elif [ -e "$seed/$p" ] || [ -e "$ref/$p" ]; then
      allowed=" "
      [ -e "$seed/$p" ] && allowed+="old " || allowed+="absent "
      [ -e "$ref/$p" ] && allowed+="new "
      # A backup holds the target's old content.
      if [ "$state" == other ] && [[ "$p" == *.bak* ]] && same "$seed/${p%%.bak*}" "$img/$p"; then state=old; fi
      if [ "$reported" == 1 ]; then
        [ -e "$ref/$p" ] && allowed=" new " || allowed=" absent "
      fi
    else
      # Left behind by the cut: a temporary, never a file the user's names use.
      case "$p" in *.kvd | *.rpk | *.bak) allowed=" none " ;; *) allowed=" $state " ;; esac
    fi
    if [[ "$allowed" != *" $state "* ]]; then
      echo "VIOLATION $name, cut after operation $k: $p is $state, may be:$allowed"
      bad=1
    fi
  done < <({ files "$seed"; files "$ref"; files "$img"; } | sort -u)
  return $bad
}

# run_cut NAME K: one run cut after operation K; sets `ended` to 1 when the
# program ran through without a cut.
run_cut() {
  local name=$1 k=$2 run=$work/run line pid= frozen=0 status= reported=0
  rm -rf "$run"
  mkdir -p "$run/backing" "$run/mnt" "$run/image"
  cp -a "$seed/." "$run/backing/"
  mkfifo "$run/notify"
  exec 3<>"$run/notify"
  "$lossyfs" --cut "$k" --image "$run/image" --notify "$run/notify" --status "$run/status" \
    "$run/backing" "$run/mnt" 2>"$run/lossyfs.log" &
  fs_pid=$!
  read -r -t 60 -u 3 line || { echo "FAIL $name: lossyfs did not mount"; cat "$run/lossyfs.log"; exit 1; }
  # The program in the background; its end comes through the same pipe as the
  # daemon's word that it is frozen.
  (
    cd "$run/mnt"
    "$cli" "${args[@]}" </dev/null >"$run/out" 2>"$run/err" &
    echo "pid $!" >"$run/notify"
    code=0
    wait $! || code=$?
    echo "exit $code" >"$run/notify"
  ) 2>/dev/null &
  local runner=$!
  while [ -z "$status" ] && { [ "$frozen" == 0 ] || [ -z "$pid" ]; }; do
    read -r -t 120 -u 3 line || { echo "FAIL $name: the run neither ended nor froze (cut $k)"; exit 1; }
    case "$line" in
      "pid "*) pid=${line#pid } ;;
      frozen) frozen=1 ;;
      "exit "*) status=${line#exit } ;;
    esac
  done
  if [ "$frozen" == 1 ]; then
    # What it had said up to the cut; then it goes down with the power. A
    # request the daemon holds ends only with the daemon, so the kill of the
    # program takes effect once the daemon is gone.
    cp "$run/err" "$run/err.cut"
    kill -KILL "$pid"
    kill -KILL "$fs_pid"
    { wait "$runner"; } 2>/dev/null || true
    { wait "$fs_pid"; } 2>/dev/null || true
    fusermount3 -u -z "$run/mnt"
  else
    cp "$run/err" "$run/err.cut"
    wait "$runner"
    # The program's last files may still be closing in the kernel when its
    # parent has reaped it (the mount is then busy for a moment): the lazy
    # unmount lets them, and the daemon ends once they have.
    fusermount3 -u -z "$run/mnt"
    wait "$fs_pid" || { echo "FAIL $name: lossyfs failed"; cat "$run/lossyfs.log"; exit 1; }
    if [ "$status" != 0 ]; then
      echo "FAIL $name: the program failed ($status)"
      cat "$run/err"
      exit 1
    fi
    reported=1
  fi
  fs_pid=
  exec 3<&-
  grep -q '失敗 0 件' "$run/err.cut" && reported=1
  read -r state count <"$run/status"
  ended=0
  [ "$state" == end ] && ended=1
  check_image "$name" "$k" "$reported" || failures=$((failures + 1))
}

# POWER_LOSS_SCENARIOS: a few of them, for a program that has not all the
# options (a driver of the save layer).
for name in ${POWER_LOSS_SCENARIOS:-new replaced backup other_folder folder folder_jobs tree}; do
  seed=$work/$name.seed
  ref=$work/$name.ref
  mkdir -p "$seed"
  "scenario_$name"
  cp -a "$seed" "$ref"
  (cd "$ref" && "$cli" "${args[@]}" </dev/null >/dev/null 2>&1) || {
    echo "FAIL $name: the reference run failed"
    exit 1
  }
  k=1
  ended=0
  before=$failures
  while [ "$ended" == 0 ]; do
    run_cut "$name" "$k"
    k=$((k + 1))
  done
  if [ "$failures" == "$before" ]; then
    echo "ok   $name: consistent after each of $((k - 2)) operations and at the end"
  else
    echo "FAIL $name: $((failures - before)) inconsistent cuts"
  fi
done
finish "power-loss"
