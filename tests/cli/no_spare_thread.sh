#!/usr/bin/env bash
# A large file is converted on two threads where the system has them. Where
# it gives the process none to spare (a limit on processes, met here as an
# unprivileged user, since root is exempt), the file is converted all the
# same, by one thread, to the same bytes.
# Exit 77 (skipped) where the limit cannot be set.
set -euo pipefail
cli=$1
if [ "$(id -u)" -ne 0 ] || ! command -v prlimit >/dev/null || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root, prlimit and setpriv"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0777 "$work"
source "$(dirname "$0")/checks.sh"

# Three megabytes: more than a block of the reader, and halves for counting.
lines '2026/01/01 "x" &f($a,b)' 3000000 > "$work/big.rpk"
code=0; "$cli" -o "$work/two.kvd" "$work/big.rpk" || code=$?
check "with threads: converted" 0 "$code"
# The leak checker of a sanitizer build needs a thread of its own at exit.
code=0
err=$(ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups \
  prlimit --nproc=1 "$cli" -o "$work/one.kvd" "$work/big.rpk" 2>&1) || code=$?
check "no thread to spare: exit code" 0 "$code"
check "no thread to spare: nothing said" "" "$err"
check "no thread to spare: same bytes" "$(md5sum < "$work/two.kvd")" "$(md5sum < "$work/one.kvd" 2>/dev/null)"

finish no-spare-thread
