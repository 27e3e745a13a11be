#!/usr/bin/env bash
# A PBT_POWERSETTINGCHANGE whose lParam points nowhere readable, sent to
# Railmind.exe's window by another process of the session (window-probe):
# any process can send one, and lParam is then only a number in Railmind's
# own address space. It must be answered, change nothing and raise nothing;
# afterwards a real sleep cycle still runs.
source "$(dirname "$0")/../lib.sh"

WM_POWERBROADCAST=0x218
PBT_POWERSETTINGCHANGE=0x8013

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
start_railmind || exit 1
clear_journal

# Addresses no process has readable memory at: the first page, the page
# after it, one counted back from the top (the header would run past the end
# of the address space) and one at the top of the lower 4 GiB.
for lparam in 0x10 0x1000 -8 0xFFFF0000; do
  check "a forged setting at $lparam is answered" \
    win "$PROBE_EXE" TMainForm Railmind send "$WM_POWERBROADCAST" "$PBT_POWERSETTINGCHANGE" "$lparam"
  check "Railmind.exe still runs after the forged setting at $lparam" kill -0 "$RAILMIND_PID"
done
check_eq "no firmware call for the forged settings" "" "$(journal)"
check "still answers railmind-ctl" railmind_answers

check "a suspend after them is handled" ctl suspend
check "its resume is handled" ctl resume 18
check "the resume wrote the items back" grep -q '^AcpiSetItem ' "$JOURNAL"
check_no_boxes
close_railmind
finish
