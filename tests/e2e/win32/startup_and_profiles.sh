#!/usr/bin/env bash
# The real Railmind.exe under Wine on the simulated default board: install
# folder from the registry, a hidden window found by class and caption, the
# default profile bytes, one instance per session, the close request.
source "$(dirname "$0")/winlib.sh"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
start_railmind || exit 1

# The window exists and nobody can see it: hidden, no taskbar button.
check_eq "main window found by class and caption, hidden, tool window, no taskbar button" \
  "visible=0 toolwindow=1 appwindow=0" "$(win "$PROBE_EXE" TMainForm Railmind | cut -d' ' -f1-3)"
check "the library was loaded from the registry's install folder" grep -q '^AcpiInit result=1' "$JOURNAL"

# Power profile: the board's 27 usable items of the table, early items, then
# the mode entries, then the late items, each in group order.
default="$PROFILES/Default.oc"
require "Default.oc written" test -f "$default"
check_eq "Default.oc size" 228 "$(stat -c %s "$default")"
check_eq "Default.oc header: OVOC, version 1, 27 records" "4f564f43010000001b000000" "$(profile_header "$default")"
check_eq "Default.oc item order" \
  "32 33 36 38 39 40 41 42 43 44 64 66 80 81 83 96 34 35 37 46 47 48 49 50 52 53 82" \
  "$(profile_numbers "$default")"
show=$(firmware_show)
check_eq "Default.oc values are the firmware's" "" "$(differs_from_firmware "$default" "$show")"

# Ratio profile: one record per selector position, all with the ratio item's
# id, the live value of each position.
ratio="$PROFILES/RatioDefault.oc"
require "RatioDefault.oc written" test -f "$ratio"
check_eq "RatioDefault.oc header: OVOC, version 1, 4 records" "4f564f430100000004000000" "$(profile_header "$ratio")"
check_eq "RatioDefault.oc records" "0x03000013 37,0x03000013 37,0x03000013 36,0x03000013 35" \
  "$(profile_records "$ratio" | paste -sd,)"
check_eq "railmind-profile.exe reads the same records" "$(profile_records "$default")" \
  "$(win "$PROFILE_EXE" 'C:\ProgramData\ORVEL Voltwise Profiles\Default\Default.oc' | awk '/^0x/ { print $1, $3 }')"
check_eq "no write-back at start" "" "$(write_backs)"
check_eq "no Apply trace at start" "" "$(debug_lines railmind | grep ' Apply$' || true)"

# A second start in the same session ends at once and touches nothing.
lines=$(journal_lines)
stamp=$(stat -c "%.9Y %s" "$default" "$ratio")
set +e
WINEDEBUG=$RAILMIND_WINEDEBUG timeout 60 "$WINE_EXEC" "$RAILMIND_EXE" >"$WORK/railmind-second.out" 2>"$WORK/railmind-second.err"
second=$?
set -e
check_eq "second instance exit code" 0 "$second"
check_eq "second instance made no library call" "$lines" "$(journal_lines)"
check_eq "second instance wrote no profile" "$stamp" "$(stat -c "%.9Y %s" "$default" "$ratio")"
check "first instance still answers" railmind_answers

# The close request ends the program with exit code 0; the window is gone.
check "close request handled" win "$CTL_EXE" close
code=0
wait_exit "$RAILMIND_PID" 30 || code=$?
check_eq "exit code after the close request" 0 "$code"
set +e
win "$CTL_EXE" --wait 2000 status >/dev/null
gone=$?
set -e
check_eq "railmind-ctl reports not running" 3 "$gone"
stop_watcher
check_eq "no message box during the whole run" "" "$BOXES"
finish
