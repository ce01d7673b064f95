# Shared by the shell tests: `check NAME EXPECTED ACTUAL` prints one line per
# check; `finish WHAT` reports and exits non-zero when any check failed.
failures=0
check() {
  if [ "$2" == "$3" ]; then echo "ok   $1"; else
    echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   ${3:0:200}"; failures=$((failures + 1)); fi
}
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
  echo "all $1 checks passed"
}
