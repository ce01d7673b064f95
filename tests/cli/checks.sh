# Shared by the shell tests: `check NAME EXPECTED ACTUAL` prints one line per
# check; `finish WHAT` reports and exits non-zero when any check failed.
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
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
  echo "all $1 checks passed"
}
