#!/usr/bin/env bash
# Power broadcasts and the close request that reach Railmind.exe while one of
# its start-up boxes is open. The box runs its own message loop, so they are
# handled before the start sequence has built the managers: the program must
# answer them, survive, finish its start once the box is dismissed, and then
# run (and close) normally. Each box stays open, held by the watcher, until
# the scenario has sent its messages.
source "$(dirname "$0")/../lib.sh"

LOAD_BOX="|Can not load ovacpi.dll"
MODEL_BOX="Voltara Power Control|This model does not supports Voltara Power Control"

# Starts Railmind.exe with the watcher holding every box; returns once the
# first box is open.
start_under_box() {  # run name, boxes the start shows
  remove_profiles
  WATCHER_HOLD=1 start_watcher "boxes-$1" "$2" 90
  launch_railmind "railmind-$1"
  wait_until 60 box_open || { fail "$1: no start-up box within 60 s"; return 1; }
}

box_open() { [ "$(boxes_seen)" -ge 1 ]; }

# Sends a message through the window of class TMainForm; it must be handled
# (answered) although a box is open.
send_ok() {  # run name, railmind-ctl arguments...
  local name=$1; shift
  check "$name: '$*' answered while the box is open" ctl --wait 15000 "$@"
}

# 1. No library: the first box ("Can not load ovacpi.dll") comes before the
# power item manager exists. Suspend and the three kinds of resume under it.
install_board "$SIMDIR/ovacpi-board.json" nolib
if start_under_box nolib 5; then
  check_eq "nolib: the library's box is the one open" "$LOAD_BOX" "$(head -n 1 "$WATCHER_OUT" | tr -d '\r')"
  send_ok nolib suspend
  send_ok nolib resume 18
  send_ok nolib suspend
  send_ok nolib resume 7
  send_ok nolib resume 6
  check "nolib: still running under the box" kill -0 "$RAILMIND_PID"
  # What the start has looked up before its first box, and what it has not yet.
  summary=$(ctl status)
  check "nolib: status under the box: starting" grep -q '^Railmind .*, started .*, starting$' <<<"$summary"
  check "nolib: status under the box: the install folder looked up" \
    grep -qF "Install folder: $INSTALL_WIN  [HKLM\Software\Orvel\Kestrel\VOLTARA Power Control]" <<<"$summary"
  check "nolib: status under the box: the library not yet known" grep -qx "Library: not yet known" <<<"$summary"
  check "nolib: status under the box: the items not yet known" grep -qx "Power items carried: not yet known" <<<"$summary"
  check "nolib: no profile before the box is dismissed" test ! -e "$PROFILES/Default.oc"
  release_boxes
  watcher_done
  check_eq "nolib: every start-up box came and went" \
    "$LOAD_BOX"$'\n'"$MODEL_BOX"$'\n'"$LOAD_BOX"$'\n'"$LOAD_BOX"$'\n'"$LOAD_BOX" "$BOXES"
  start_watcher late-boxes-nolib
  wait_until 60 test -f "$PROFILES/Default.oc" || fail "nolib: the start sequence did not finish"
  check "nolib: answers after the boxes" wait_until 30 railmind_answers
  check "nolib: a later suspend is handled" ctl suspend
  check "nolib: a later resume is handled" ctl resume 18
  stop_watcher
  check_eq "nolib: no further box" "" "$BOXES"
  close_railmind nolib
fi

# 2. The library loads, the board has no group 14: its box is open while the
# power item manager is being built. Suspend, resume and the close request
# under it: the close waits for the start sequence, which still writes the
# (empty) default profile, and then ends the program with 0.
install_board "$SIMDIR/boards/no-power-group.json"
if start_under_box nogroup 1; then
  check_eq "nogroup: the board's box is the one open" "$MODEL_BOX" "$(head -n 1 "$WATCHER_OUT" | tr -d '\r')"
  send_ok nogroup suspend
  send_ok nogroup resume 18
  send_ok nogroup close
  check "nogroup: still running under the box after the close request" kill -0 "$RAILMIND_PID"
  check_eq "nogroup: nothing written back to the firmware" "" "$(write_backs)"
  release_boxes
  watcher_done
  check_eq "nogroup: only the board's box" "$MODEL_BOX" "$BOXES"
  code=0
  wait_exit "$RAILMIND_PID" 60 || code=$?
  check_eq "nogroup: ends with 0 once its start has finished" 0 "$code"
  check "nogroup: the start sequence wrote the default profile first" test -f "$PROFILES/Default.oc"
  check_eq "nogroup: nothing written back to the firmware afterwards" "" "$(write_backs)"
fi

# 3. A normal start on the default board, with suspend/resume registration
# asked of the system (Wine only stubs it): the program still starts, carries
# a sleep cycle and closes.
install_board "$SIMDIR/ovacpi-board.json"
remove_profiles
start_watcher boxes-default
if start_railmind railmind-default; then
  clear_journal
  check "default: suspend handled" ctl suspend
  check "default: resume handled" ctl resume 18
  check "default: the resume wrote the values back" test -n "$(write_backs)"
  close_railmind default
fi
stop_watcher
check_eq "default: no box" "" "$BOXES"
finish
