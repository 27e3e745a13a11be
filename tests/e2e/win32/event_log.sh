#!/usr/bin/env bash
# Railmind's own events from the real Railmind.exe under Wine: the start, a
# clean sleep cycle, a cycle with an item that does not keep its value, idle
# resumes, the close, and a start without the library.
#
# Wine 8 has no event log: RegisterEventSourceW and ReportEventW are stubs.
# ReportEventW notes each call on the advapi channel as
#   fixme:advapi:ReportEventW (HANDLE,0xTYPE,0xCATEGORY,0xEVENTID,SID,0xCOUNT,...): stub
# and then writes each insert on the eventlog channel, in the class of the
# event's type: err for an error, warn for a warning, trace otherwise:
#   warn:eventlog:ReportEventW L"insert"
# Event Viewer's sentences (the message table) are checked by MessageTableTest.
source "$(dirname "$0")/winlib.sh"
RAILMIND_WINEDEBUG+=",fixme+advapi,+eventlog"

# Each event of a run as "TYPE ID|insert|insert...", from the Wine log. An
# insert written in another class than its event's type is marked.
wine_events() {  # log name
  local line out="" type="" class
  while IFS= read -r line; do
    if [[ $line =~ :fixme:advapi:ReportEventW\ \([0-9A-Fa-f]+,0x([0-9a-fA-F]{4}),0x[0-9a-fA-F]{4},0x([0-9a-fA-F]{8}), ]]; then
      [ -z "$out" ] || echo "$out"
      case ${BASH_REMATCH[1]} in
        0001) type=error ;;
        0002) type=warning ;;
        0004) type=information ;;
        *) type=type-${BASH_REMATCH[1]} ;;
      esac
      out="$type $((16#${BASH_REMATCH[2]}))"
    elif [[ $line =~ :(trace|warn|err):eventlog:ReportEventW\ L\"(.*)\"$ ]]; then
      case $type in error) class=err ;; warning) class=warn ;; *) class=trace ;; esac
      local text=${BASH_REMATCH[2]}
      text=${text//\\\\/\\}
      out+="|$text"
      [ "${BASH_REMATCH[1]}" = "$class" ] || out+=" (on ${BASH_REMATCH[1]})"
    fi
  done < <(tr -d '\r' <"$WORK/$1.err" | grep -aE ':fixme:advapi:ReportEventW \(|:eventlog:ReportEventW L"' || true)
  [ -z "$out" ] || echo "$out"
}
event_count() { wine_events "$1" | wc -l; }
events_after() { wine_events "$1" | tail -n "+$(($2 + 1))"; }
sources_registered() { grep -ac ':fixme:advapi:RegisterEventSourceW ((null),L"Railmind")' "$WORK/$1.err" || true; }
close_railmind() {  # run name
  check "$1: close request handled" win "$CTL_EXE" close
  local code=0
  wait_exit "$RAILMIND_PID" 30 || code=$?
  check_eq "$1: exit code after the close request" 0 "$code"
}

RATIO_AT_START="4 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend and resume)"

# 1. The default board, no service (CPU ratio takes part).
remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
start_railmind || exit 1
items=$(profile_records "$PROFILES/Default.oc" | wc -l)
check_eq "start: one information event with the items and CPU ratio" \
  "information 1|$items|$RATIO_AT_START" "$(wine_events railmind)"

mark=$(event_count railmind)
win "$CTL_EXE" suspend
sim scramble >/dev/null
win "$CTL_EXE" resume 18
check_eq "clean cycle: exactly one event, everything came back" \
  "information 10|26|0|0|0|4 positions written" "$(events_after railmind "$mark")"

mark=$(event_count railmind)
win "$CTL_EXE" resume 7
win "$CTL_EXE" resume 18
check_eq "idle: resumes without a suspend report nothing" "" "$(events_after railmind "$mark")"

# Item 32 settles on 45 whatever is written (41 was recorded).
name=$(firmware_values "$(firmware_show)" | awk '$1 == "0x0E020020" { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }')
sim fault keep 32 45 >/dev/null
mark=$(event_count railmind)
win "$CTL_EXE" suspend
sim scramble >/dev/null
win "$CTL_EXE" resume 18
check_eq "differing item: one warning with the item's line" \
  "warning 11|26|1|0|0|4 positions written|$name($((0x0E020020))): expected 41, read back 45" \
  "$(events_after railmind "$mark")"
sim clear-faults >/dev/null

mark=$(event_count railmind)
close_railmind railmind
check_eq "close: one information event" "information 4" "$(events_after railmind "$mark")"
check_eq "the event source is registered once per run" 1 "$(sources_registered railmind)"
stop_watcher
check_eq "no message box during the run" "" "$BOXES"

# 2. No ovacpi.dll in the install folder: the five start-up boxes, one error.
remove_profiles
install_board "$SIMDIR/ovacpi-board.json" nolib
start_watcher boxes-nolib 5 40
WINEDEBUG=$RAILMIND_WINEDEBUG "$WINE_EXEC" "$RAILMIND_EXE" >"$WORK/railmind-nolib.out" 2>"$WORK/railmind-nolib.err" &
RAILMIND_PID=$!
PIDS+=("$RAILMIND_PID")
watcher_done
wait_until 60 railmind_answers || fail "nolib: Railmind.exe does not answer after its start"
check_eq "nolib: one error naming the library looked for, then the start" \
  "error 2|$INSTALL_WIN\\ovacpi.dll could not be loaded"$'\n'"information 1|0|not taking part, the firmware access library is not loaded" \
  "$(wine_events railmind-nolib)"
# Wine shows the path's backslashes escaped; the code is what counts.
check "nolib: the trace says why: no such file (126)" \
  grep -qE '^Can not load .*ovacpi\.dll \(error 126\)$' <(debug_lines railmind-nolib)
close_railmind nolib
finish
