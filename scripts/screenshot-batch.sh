#!/usr/bin/env bash
# Makes the pictures of the window's many-file run, of the question a batch
# asks before replacing targets and of the single file's replace question:
# docs/batch-result.png, docs/batch-question.png and
# docs/replace-question.png (Linux, Qt), or with "windows" the same names
# ending in -windows[-SCALE].png (rpk2kvd.exe under Wine). Each starts the
# program as a desktop would, with a folder or a file, presses Enter and
# takes the dialog that comes up.
# Usage: scripts/screenshot-batch.sh [linux [PROGRAM] | windows [SCALE]]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-screen.sh

# A folder of a migration: four sources, one of which cannot be converted,
# and a file whose target exists with other contents.
make_files() {
  mkdir -p "$work/移行"
  for year in 2017 2018 2019; do cp samples/calendar.rpk "$work/移行/予定$year.rpk"; done
  printf '%%\r\nx\r\n' > "$work/移行/壊れた予定.rpk"
  cp samples/calendar.rpk "$work/予定.rpk"
  printf '=?/?/? calendar\r\nKestavo で書き足した行\r\n' > "$work/予定.kvd"
  # A folder converted before: of its four sources' targets two were edited
  # since, one still holds its result and one is missing.
  mkdir -p "$work/再変換"
  for name in 会議 誕生日 祝日 休暇; do
    printf '2026/01/01 "元日"\r\n' | iconv -t CP932 > "$work/再変換/$name.rpk"
  done
  for name in 会議 誕生日; do
    printf '=?/?/? %s\r\nKestavo で書き足した行\r\n' "$name" > "$work/再変換/$name.kvd"
  done
  { printf '=?/?/? 祝日\r\n' | iconv -t CP932; cat "$work/再変換/祝日.rpk"; } > "$work/再変換/祝日.kvd"
}

# source_of PICTURE: what the program is started with for PICTURE, relative
# to $work.
source_of() {
  case $1 in
    batch-result) echo 移行 ;;
    batch-question) echo 再変換 ;;
    replace-question) echo 予定.rpk ;;
  esac
}
pictures="batch-result batch-question replace-question"

if [ "${1:-}" = "--linux" ]; then
  program=$2
  docs=$3
  new_work
  qt_window_env
  make_files
  for what in $pictures; do
    # Relative to the current folder, as the list then names the sources.
    (cd "$work" && exec "$program" "$(source_of "$what")") &
    pid=$!
    window=$(find_window Kestavo 30)
    sleep 1
    press_enter_in "$window" 300 10
    dialog=$(other_window "$window")
    sleep 1.5
    import -window "$dialog" "$docs/$what.png"
    echo "== wrote $docs/$what.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
  done
  exit 0
fi

if [ "${1:-}" = "--windows" ]; then
  program=$2
  docs=$3
  scale=$4
  suffix=""
  [ "$scale" != 100 ] && suffix="-$scale"
  new_work
  make_files
  for what in $pictures; do
    argument="Z:${work//\//\\}\\$(source_of "$what")"
    scripts/wine-gui-run.sh --this-display "$program" "$argument" > /dev/null 2>&1 &
    pid=$!
    # Without a window manager each window is its own X window, its client
    # area alone.
    window=$(find_window Kestavo 90)
    sleep 3
    press_enter_in "$window" 300 10
    dialog=$(other_window "$window")
    sleep 2
    picture="$docs/$what-windows$suffix.png"
    import -window "$dialog" "$picture"
    echo "== wrote $picture"
    # The program and its windows end with the prefix's server.
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    for _ in $(seq 100); do
      xdotool search --onlyvisible --name Kestavo >/dev/null || break
      sleep 0.1
    done
  done
  exit 0
fi

case "${1:-linux}" in
  linux)
    program=${2:-build/bin/rpk2kvd}
    if [ ! -x "$program" ]; then
      cmake --preset release >/dev/null
      cmake --build --preset release --target rpk2kvd
    fi
    on_virtual_screen 1024x768 "$0" --linux "$(realpath "$program")" "$(realpath docs)"
    ;;
  windows)
    program=build-windows/bin/rpk2kvd.exe
    scale=${2:-100}
    if [ ! -f "$program" ]; then
      cmake --preset windows >/dev/null
      cmake --build --preset windows --target rpk2kvd
    fi
    export WINEPREFIX_GUI=${WINEPREFIX_GUI:-$PWD/build-windows/wine-gui}
    export WINEPREFIX=$WINEPREFIX_GUI
    code=0
    scripts/wine-run.sh --dpi $((96 * scale / 100))
    on_virtual_screen 1600x1200 \
      "$0" --windows "$(realpath "$program")" "$(realpath docs)" "$scale" || code=$?
    scripts/wine-run.sh --dpi 96
    exit "$code"
    ;;
  *)
    echo "usage: $0 [linux [PROGRAM] | windows [SCALE]]" >&2
    exit 2
    ;;
esac
