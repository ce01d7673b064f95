# Shared by the end-to-end window tests (sourced): what a user does with the
# window once it is shown, and the program's end after its window is closed.
# The caller has $work, $pid and fail, and has sourced
# scripts/virtual-screen.sh.

# Waits up to TENTHS tenths of a second for FILE to have content; false when
# it has none by then.
wait_for_file() {
  local file=$1 tenths=$2
  for _ in $(seq "$tenths"); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  [ -s "$file" ]
}

# Clicks into the file-name box, types TYPED (the path of $work/sample.rpk
# as the program names it), presses "変換実行" and expects $work/sample.kvd.
# Without a window manager the X window is the client area, as laid out at
# 96 dots per inch.
convert_through_window() {
  local window=$1 typed=$2
  # Give the program time to draw and take input under a loaded machine.
  sleep 1
  type_into "$window" 200 66 "$typed"
  xdotool mousemove --window "$window" 463 116 click 1
  wait_for_file "$work/sample.kvd" 100 || fail "no sample.kvd after pressing the execute button"
  printf '=?/?/? sample\r\na\r\nb\r\n' > "$work/expected.kvd"
  cmp -s "$work/expected.kvd" "$work/sample.kvd" ||
    fail "unexpected sample.kvd: $(od -c "$work/sample.kvd" | head)"
}

# Closes WINDOW with CLOSER, waits up to TENTHS tenths of a second for the
# program to end and expects exit code 0; WHAT says which start it was.
close_and_expect_exit() {
  local closer=$1 window=$2 tenths=$3 what=$4
  "$closer" "$window"
  for _ in $(seq "$tenths"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program still runs after its window was closed ($what)"
  local code=0
  wait "$pid" || code=$?
  pid=
  [ "$code" -eq 0 ] || fail "exit code $code ($what)"
}

# Presses Enter in WINDOW, whose execute button has the focus, with the
# pointer over the window away from the controls.
press_enter() {
  sleep 1
  press_enter_in "$1" 300 10
}

# The program was started with $work/予定.rpk as its argument: the file is in
# the box and the execute button has the focus, so Enter alone converts it
# into $work/予定.kvd.
convert_given_file() {
  press_enter "$1"
  wait_for_file "$work/予定.kvd" 100 ||
    fail "no 予定.kvd after Enter in the window started with the file"
  printf '=?/?/? \x97\x5c\x92\xe8\r\na\r\nb\r\n' > "$work/expected-given.kvd"
  cmp -s "$work/expected-given.kvd" "$work/予定.kvd" ||
    fail "unexpected 予定.kvd: $(od -c "$work/予定.kvd" | head)"
}

# $work/golden: a copy of the golden sources in DATA (tests/data), for the
# program to be started with.
copy_golden_sources() {
  mkdir "$work/golden"
  cp "$1"/*.rpk "$work/golden/"
}

# The program was started with the folder $work/golden (copy_golden_sources
# from DATA): Enter converts every source in it, each target equals its
# golden file, the sources without one (failures, empty results) have none,
# and the list of results comes up; CLOSER closes it.
convert_folder() {
  local window=$1 closer=$2 data=$3
  press_enter "$window"
  local list
  list=$(other_window "$window") || fail "no list of results after converting the folder"
  local source name
  for source in "$data"/*.rpk; do
    name=$(basename "$source" .rpk)
    if [ -f "$data/$name.kvd" ]; then
      cmp -s "$data/$name.kvd" "$work/golden/$name.kvd" || fail "$name.kvd differs from the golden file"
    else
      [ ! -e "$work/golden/$name.kvd" ] || fail "$name.kvd written for a source without a result"
    fi
  done
  "$closer" "$list"
  sleep 1
}
