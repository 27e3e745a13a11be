#!/usr/bin/env bash
# The only things a user ever sees of Railmind.exe: its message boxes, read
# and dismissed by a watcher. Without the library, and on a board without the
# power-control group, the program still runs and writes an empty profile.
source "$(dirname "$0")/../lib.sh"

LOAD_BOX="|Can not load ovacpi.dll"
MODEL_BOX="Voltara Power Control|This model does not supports Voltara Power Control"
EMPTY_PROFILE_HEADER=4f564f430100000000000000

# Starts Railmind.exe while the expected number of boxes is dismissed;
# returns the boxes once they are gone, the profile is written and the window
# answers. A later watcher catches any box beyond them.
start_with_boxes() {  # run name, boxes expected
  remove_profiles
  start_watcher "boxes-$1" "$2" 40
  launch_railmind "railmind-$1"
  watcher_done
  echo "$1: boxes seen:"; sed 's/^/  /' <<<"$BOXES"
  start_watcher "late-boxes-$1"
  wait_until 60 test -f "$PROFILES/Default.oc" || { fail "$1: no Default.oc within 60 s"; return 1; }
  wait_until 30 railmind_answers || { fail "$1: Railmind.exe does not answer after its start"; return 1; }
}

check_empty_profiles() {  # run name
  check_eq "$1: Default.oc holds the header and no record" "$EMPTY_PROFILE_HEADER" \
    "$(profile_header "$PROFILES/Default.oc")"
  check_eq "$1: Default.oc size" 12 "$(stat -c %s "$PROFILES/Default.oc")"
  check "$1: no RatioDefault.oc without a usable item 257 or 258" test ! -e "$PROFILES/RatioDefault.oc"
}

# 1. The install folder holds no ovacpi.dll. Each attempt to bind the library
# shows its box: the power item manager's (followed by the board's box, as the
# group cannot be opened), the CPU ratio manager's, and those of the probes
# for items 258 and 257.
install_board "$SIMDIR/ovacpi-board.json" nolib
if start_with_boxes nolib 5; then
  check_eq "nolib: the library box with an empty caption, then the board's box, then the library box thrice" \
    "$LOAD_BOX"$'\n'"$MODEL_BOX"$'\n'"$LOAD_BOX"$'\n'"$LOAD_BOX"$'\n'"$LOAD_BOX" "$BOXES"
  check "nolib: still running after the boxes" railmind_answers
  check_empty_profiles nolib
  check "nolib: no journal without the library" test ! -e "$JOURNAL"
  # Power events with nothing to carry: nothing happens, nothing breaks.
  ctl suspend
  ctl resume 18
  check "nolib: still running after a sleep cycle" railmind_answers
  stop_watcher
  check_eq "nolib: no further box" "" "$BOXES"
  close_railmind nolib
fi

# 2. The library loads but the board has no group 14: only the board's box.
install_board "$SIMDIR/boards/no-power-group.json"
if start_with_boxes nogroup 1; then
  check_eq "nogroup: only the board's box" "$MODEL_BOX" "$BOXES"
  check "nogroup: still running after the box" railmind_answers
  check_empty_profiles nogroup
  check "nogroup: group 14 was asked for and refused" grep -q '^AcpiGGrp group=14 result=0' "$JOURNAL"
  clear_journal
  ctl suspend
  ctl resume 18
  check_eq "nogroup: a sleep cycle writes nothing" "" "$(set_calls)"
  check_eq "nogroup: no Apply trace" "" "$(traces railmind-nogroup | grep ' Apply$' || true)"
  stop_watcher
  check_eq "nogroup: no further box" "" "$BOXES"
  close_railmind nogroup
fi
finish
