#!/usr/bin/env bash
# Runs a Windows program under Wine the way the tests need it: a private
# prefix (no prompts, no state shared with anyone's ~/.wine), a Japanese
# locale so that the ANSI code page is 932, and no debug chatter.
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#   scripts/wine-run.sh --stop        ends the prefix's wineserver (and
#                                     with it the prefix's programs and
#                                     desktop), and waits until it is gone
#   scripts/wine-run.sh --dpi N       sets the screen's dots per inch that
#                                     programs of the prefix see (96: the
#                                     default again), then ends its wineserver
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
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  exit 0
fi

if [ "${1:-}" = "--dpi" ]; then
  key='HKCU\Control Panel\Desktop'
  if [ "$2" = 96 ]; then
    "$0" reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true
  else
    "$0" reg add "$key" /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null
  fi
  # Programs read it when they start; the server writes it to the prefix.
  exec "$0" --stop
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

# The wineserver and the services that the first program of a fresh server
# starts (winedevice and friends) would inherit the caller's pipes and hold
# them open long after the program ends, so that ctest waits for them: start
# both detached from those pipes, with a program that does nothing. They stay
# two minutes after the last program; `--stop` ends them at once.
wineserver -p120 </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
LC_ALL=ja_JP.UTF-8 exec wine "$@"
