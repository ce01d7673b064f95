# Shared by the shell tests: `check NAME EXPECTED ACTUAL` prints one line per
# check; `finish WHAT` reports and exits non-zero when any check failed.
#
# A failed set-up step (a mkdir, a copy, a file written) ends the script with
# its line, so that no check passes on a set-up that did not happen. A run
# expected to fail is written `code=0; out=$(...) || code=$?`; a query whose
# failure a check reports ends with `|| true`.
set -eEuo pipefail
trap '[ "$BASH_SUBSHELL" -ne 0 ] || { echo "$0: line $LINENO: set-up step failed: $BASH_COMMAND" >&2; exit 1; }' ERR
failures=0
check() {
  if [ "$2" == "$3" ]; then echo "ok   $1"; else
    echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   ${3:0:200}"; failures=$((failures + 1)); fi
}
# Exits with 77 (skipped) where strace cannot trace; otherwise gets the
# process ready for runs under it.
need_strace() {
  if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
    echo "skipped: needs strace"
    exit 77
  fi
  ulimit -c 0
  # LeakSanitizer cannot work under ptrace; the other test suites look for leaks.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
# `lines TEXT BYTES`: TEXT on lines of its own, cut at BYTES ("yes" ends
# with a broken pipe, which is no failure here).
lines() { { yes "$1" || true; } | head -c "$2"; }
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
  echo "all $1 checks passed"
}
