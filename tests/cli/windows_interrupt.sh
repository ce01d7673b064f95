#!/usr/bin/env bash
# Ctrl-C in the console ends a run of the Windows command line as Windows
# ends a program on Ctrl-C (STATUS_CONTROL_C_EXIT, which cmd's %ERRORLEVEL%
# shows as -1073741510, never 0), after a line that says so, in the console's
# code page where standard error is redirected. Under Wine in a console of
# its own (a pseudo-terminal); ctrl_c.exe starts the run writing into a pipe
# that it never reads and presses Ctrl-C once the run has opened it, so the
# run is interrupted in the middle whatever the machine's speed. (cmd itself
# is not used: under Wine it ends on the same Ctrl-C.)
#
#   windows_interrupt.sh build-windows/bin/rpk2kvd-cli.exe ctrl_c.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ctrl_c=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
wine_run=$root/scripts/wine-run.sh
source "$here/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
windows() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
lines '2026/01/05 "memo" &f($red,09:00)' 2M > big.rpk

pipe='\\.\pipe\rpk2kvd-interrupt'
shown=$(script -qec "$wine_run '$(windows "$ctrl_c")' '$pipe' '$(windows "$exe")' -o '$pipe' big.rpk 2> err.txt" \
  /dev/null </dev/null | tr -d '\r' | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' || true)
check "Ctrl-C: exit code" -1073741510 "$(tail -n 1 <<<"$shown")"
check "Ctrl-C: said so, in code page 932" "$(printf 'rpk2kvd-cli: 中断しました\r\n' | iconv -f UTF-8 -t CP932 | od -An -tx1)" \
  "$(od -An -tx1 < err.txt)"

finish windows-interrupt
