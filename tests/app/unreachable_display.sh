#!/usr/bin/env bash
# The window program with an X display that nobody serves: start-up fails
# with the program's own report and exit code 1, not with Qt's abort.
# Usage: unreachable_display.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A display number without a server (no socket, no lock file).
n=97
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan-third-party.supp"
rc=0
(cd "$work" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=":$n" XDG_RUNTIME_DIR="$work" \
  "$program" >"$work/out" 2>"$work/err") || rc=$?
expected="rpk2kvd: 起動できませんでした: 画面を開けません (ディスプレイ \":$n\" に接続できません)"
fail=0
if [ "$rc" -ne 1 ]; then echo "exit code $rc, expected 1"; fail=1; fi
if [ "$(cat "$work/err")" != "$expected" ]; then
  echo "standard error was:"; cat "$work/err"; echo "expected:"; echo "$expected"; fail=1
fi
if [ -s "$work/out" ]; then echo "standard output was not empty"; fail=1; fi
exit $fail
