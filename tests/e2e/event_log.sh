#!/usr/bin/env bash
# Railmind's own events: the start, a clean sleep cycle, a cycle with an item
# that does not keep its value, idle resumes, the close, and a start without
# the library. Natively they are lines on stderr, as the journal reads them:
# with the priority prefix when stderr is the stream JOURNAL_STREAM names,
# plain lines otherwise. Under Wine they are ReportEventW calls, each as
# "TYPE ID|insert|..." (drivers/wine.sh tells how Wine notes them).
source "$(dirname "$0")/lib.sh"

RATIO_AT_START="4 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend and resume)"

# 1. The default board, no service (CPU ratio takes part); natively stderr
# is the journal stream: its device and inode are in JOURNAL_STREAM.
remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
if on native; then
  : >"$WORK/railmind.err"
  JOURNAL_STREAM=$(stat -c '%d:%i' "$WORK/railmind.err")
  export JOURNAL_STREAM
fi
start_railmind || exit 1
items=$(profile_records "$PROFILES/Default.oc" | wc -l)
check_eq "start: one information event with the items and CPU ratio" \
  "$(pick "<6>event 1: Railmind started: $items power items are carried across sleep. CPU ratio: $RATIO_AT_START." \
          "information 1|$items|$RATIO_AT_START")" \
  "$(events railmind)"

mark=$(event_count)
ctl suspend
sim scramble >/dev/null
ctl resume 18
check_eq "clean cycle: exactly one event, everything came back" \
  "$(pick "<6>event 10: After resume every setting came back: 26 written, 0 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written." \
          "information 10|26|0|0|0|4 positions written")" \
  "$(events_after "$mark")"

mark=$(event_count)
ctl resume 7
ctl resume 18
ctl send 0x0218 10
check_eq "idle: nothing while idle (resumes without a suspend, other messages)" "" "$(events_after "$mark")"

# Item 32 settles on 45 whatever is written (41 was recorded).
name=$(firmware_values | awk '$1 == "0x0E020020" { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }')
sim fault keep 32 45 >/dev/null
mark=$(event_count)
ctl suspend
sim scramble >/dev/null
ctl resume 18
check_eq "differing item: one warning with the item's line" \
  "$(pick "<4>event 11: After resume not every setting came back: 26 written, 1 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written.; $name($((0x0E020020))): expected 41 (0.800), read back 45 (0.820)" \
          "warning 11|26|1|0|0|4 positions written|$name($((0x0E020020))): expected 41 (0.800), read back 45 (0.820)")" \
  "$(events_after "$mark")"
sim clear-faults >/dev/null

mark=$(event_count)
close_railmind
check_eq "close: one information event" "$(pick "<6>event 4: Railmind closed on request." "information 4")" \
  "$(events_after "$mark")"
on native && check "journal: the trace lines are still there, unprefixed" \
  grep -q '^Restore: 26 written, 1 differ' "$WORK/railmind.err"
on wine && check_eq "the event source is registered once per run" 1 \
  "$(grep -ac ':fixme:advapi:RegisterEventSourceW ((null),L"Railmind")' "$WORK/railmind.err" || true)"
check_no_boxes

# 2. JOURNAL_STREAM names another file (stderr was redirected): plain lines.
if on native; then
  other=$WORK/other-stream
  : >"$other"
  JOURNAL_STREAM=$(stat -c '%d:%i' "$other")
  start_railmind railmind-redirected
  close_railmind redirected
  check_eq "redirected: plain lines with the type in words" \
    "event 1 (information): Railmind started: $items power items are carried across sleep. CPU ratio: $RATIO_AT_START."$'\n'"event 4 (information): Railmind closed on request." \
    "$(events railmind-redirected)"
  unset JOURNAL_STREAM
fi

# 3. No library in the install folder: one error however many times the
# load is tried, then the start; under Wine behind the five start-up boxes.
remove_profiles
install_board "$SIMDIR/ovacpi-board.json" nolib
if on wine; then
  start_watcher boxes-nolib 5 40
  launch_railmind railmind-nolib
  watcher_done
  wait_until 60 railmind_answers || fail "nolib: Railmind does not answer after its start"
else
  start_railmind railmind-nolib
fi
close_railmind nolib
check_eq "nolib: the error names the library looked for, then the start, then the close" \
  "$(pick "event 2 (error): Railmind cannot load the firmware access library: $INSTALL_SHOWN$SEP$LIBRARY_NAME could not be loaded. No settings are carried across sleep."$'\n'"event 1 (information): Railmind started: 0 power items are carried across sleep. CPU ratio: not taking part, the firmware access library is not loaded."$'\n'"event 4 (information): Railmind closed on request." \
          "error 2|$INSTALL_SHOWN$SEP$LIBRARY_NAME could not be loaded"$'\n'"information 1|0|not taking part, the firmware access library is not loaded"$'\n'"information 4")" \
  "$(events railmind-nolib)"
on native && check "nolib: the boxes are still shown" grep -q '^\[\] Can not load ovacpi.dll' <(traces railmind-nolib)
on native && check "nolib: the trace says why: no such file (126)" \
  grep -qF "Can not load $INSTALL/$LIBRARY_NAME (error 126)" <(traces railmind-nolib)
# Wine shows the path's backslashes escaped; the code is what counts.
on wine && check "nolib: the trace says why: no such file (126)" \
  grep -qE '^Can not load .*ovacpi\.dll \(error 126\)$' <(traces railmind-nolib)
finish
