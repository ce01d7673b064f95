#!/usr/bin/env bash
# Runs a Windows program under Wine the way the tests need it: a private
# prefix (no prompts, no state shared with anyone's ~/.wine), a Japanese
# locale so that the ANSI code page is 932, and no debug chatter.
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#   scripts/wine-run.sh --stop        ends the prefix's wineserver
#
# WINEPREFIX defaults to build-windows/wine beside this script's tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine}
export WINEDEBUG=-all
# No Mono or Gecko installation prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Wine takes its ANSI code page from LC_ALL/LC_CTYPE (LANG alone leaves it at
# 1252), and the locale must exist; build it privately when the system lacks it.
locale_dir=$(dirname "$WINEPREFIX")/locale
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  if [ ! -d "$locale_dir/ja_JP.UTF-8" ]; then
    mkdir -p "$locale_dir"
    localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8" 2>/dev/null || [ -d "$locale_dir/ja_JP.UTF-8" ]
  fi
  export LOCPATH=$locale_dir
fi
# Set for Wine only: this shell need not know the locale.

if [ "${1:-}" = "--stop" ]; then
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One prefix set-up at a time; parallel tests wait for the first.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # Without the lock's descriptor: the wineserver it starts would hold it.
      wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# A wineserver started from here would hold the caller's pipes open; start it
# on its own, detached from them, before the program.
wineserver -p120 </dev/null >/dev/null 2>&1 || true
LC_ALL=ja_JP.UTF-8 exec wine "$@"
