# Sourced by the scripts that show a window program on a virtual X server and
# drive it like a user with xdotool: the end-to-end window tests
# (tests/app/window_e2e*.sh), the screenshot scripts and wine-gui-run.sh.
screen_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# on_virtual_screen WIDTHxHEIGHT COMMAND...: runs COMMAND on an X server of
# its own (Xvfb, not listening on the network); returns its exit status.
on_virtual_screen() {
  local size=$1
  shift
  xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$@"
}

# built PROGRAM PRESET: the window program at PROGRAM (a path in the
# preset's build folder), built with PRESET first when it is missing.
built() {
  if [ ! -f "$1" ]; then
    cmake --preset "$2" >/dev/null
    cmake --build --preset "$2" --target rpk2kvd >&2
  fi
  realpath "$1"
}

# at N: N pixels of the stored layout on a screen scaled to $scale percent
# (100 when unset).
at() { echo $(($1 * ${scale:-100} / 100)); }

# new_work: $work, a scratch folder, removed at exit together with the
# program started in the background, if $pid names it.
new_work() {
  work=$(mktemp -d)
  pid=
  trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
}

# qt_window_env: what the Qt window program needs on the virtual screen (a
# runtime folder in $work, the X backend), and the sanitizers' list of leaks
# in the libraries below it.
qt_window_env() {
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$screen_root/tests/app/lsan-third-party.supp"
}

# find_window NAME SECONDS: the first visible window whose name matches NAME,
# waiting up to SECONDS for it; fails when none appears.
find_window() {
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# type_into WINDOW X Y TEXT: clicks the text box at X,Y of WINDOW (without a
# window manager the keys go to the window under the pointer) and types TEXT.
type_into() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.5
  xdotool type --delay 20 "$4"
  sleep 0.3
}

# other_window WINDOW: the first visible window named like the program
# (Kestavo) that is not WINDOW, such as a dialog it opened, waiting up to 30
# seconds for it; fails when none appears.
other_window() {
  local found
  for _ in $(seq 300); do
    found=$(xdotool search --onlyvisible --name Kestavo | grep -vx "$1" | head -n 1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

# press_enter_in WINDOW X Y: presses Enter in WINDOW with the pointer at X,Y
# of it, without a click, which would move the focus (without a window
# manager the keys go to the window under the pointer).
press_enter_in() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.3
  xdotool windowfocus "$1" 2>/dev/null || true
  xdotool key Return
}
