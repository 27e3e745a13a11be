#!/usr/bin/env bash
# Railmind's own events on stderr, as the journal reads them: with the
# priority prefix when stderr is the stream JOURNAL_STREAM names, plain lines
# otherwise. A start, a clean cycle, a cycle with a differing item, idle
# resumes, the close, and a start without the library.
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"

# The event lines of the run so far, and those after a mark.
event_lines() { grep -aE '^(<[0-9]>)?event [0-9]+' "$WORK/railmind.err" || true; }
events_after() { event_lines | tail -n "+$(($1 + 1))"; }
event_count() { event_lines | wc -l; }
close_railmind() {
  "$CTL" close
  set +e
  wait_exit "$RAILMIND_PID"
  local code=$?
  set -e
  check_eq "$1: exit code after the close request" 0 "$code"
}

# 1. Stderr is the journal stream: its device and inode are in JOURNAL_STREAM.
: >"$WORK/railmind.err"
JOURNAL_STREAM=$(stat -c '%d:%i' "$WORK/railmind.err")
export JOURNAL_STREAM
start_railmind
items=$(profile_records "$PROFILES/Default.oc" | wc -l)
check_eq "journal: the start, with the items and CPU ratio taking part" \
  "<6>event 1: Railmind started: $items power items are carried across sleep. CPU ratio: 4 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend and resume)." \
  "$(event_lines)"

mark=$(event_count)
"$CTL" suspend
sim scramble >/dev/null
"$CTL" resume 18
check_eq "journal: a clean cycle gives exactly one event" \
  "<6>event 10: After resume every setting came back: 26 written, 0 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written." \
  "$(events_after "$mark")"

mark=$(event_count)
"$CTL" resume 7
"$CTL" resume 18
"$CTL" send 0x0218 10
check_eq "journal: nothing while idle (resumes without a suspend, other messages)" "" "$(events_after "$mark")"

# Item 32 settles on 45 whatever is written (41 was recorded).
name=$(sim show | awk '$2 == "0x0E020020" { for (i = 8; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "") }')
sim fault keep 32 45 >/dev/null
mark=$(event_count)
"$CTL" suspend
sim scramble >/dev/null
"$CTL" resume 18
check_eq "journal: a differing item, a warning with its own part of the line" \
  "<4>event 11: After resume not every setting came back: 26 written, 1 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written.; $name($((0x0E020020))): expected 41, read back 45" \
  "$(events_after "$mark")"
sim clear-faults >/dev/null

mark=$(event_count)
close_railmind journal
check_eq "journal: the close" "<6>event 4: Railmind closed on request." "$(events_after "$mark")"
check "journal: the trace lines are still there, unprefixed" grep -q '^Restore: 26 written, 1 differ' "$WORK/railmind.err"

# 2. JOURNAL_STREAM names another file (stderr was redirected): plain lines.
other=$WORK/other-stream
: >"$other"
JOURNAL_STREAM=$(stat -c '%d:%i' "$other")
start_railmind
close_railmind redirected
check_eq "redirected: plain lines with the type in words" \
  "event 1 (information): Railmind started: $items power items are carried across sleep. CPU ratio: 4 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend and resume)."$'\n'"event 4 (information): Railmind closed on request." \
  "$(event_lines)"

# 3. No JOURNAL_STREAM and no library in the install folder: one error
# however many times the load is tried, then the start.
unset JOURNAL_STREAM
rm -f "$INSTALL/libovacpi.so"
start_railmind
close_railmind nolib
check_eq "nolib: the error names the library looked for, then the start" \
  "event 2 (error): Railmind cannot load the firmware access library: $INSTALL/libovacpi.so could not be loaded. No settings are carried across sleep."$'\n'"event 1 (information): Railmind started: 0 power items are carried across sleep. CPU ratio: not taking part, the firmware access library is not loaded."$'\n'"event 4 (information): Railmind closed on request." \
  "$(event_lines)"
check "nolib: the boxes are still shown" grep -q '^\[\] Can not load ovacpi.dll' "$WORK/railmind.err"
check "nolib: the trace says why: no such file (126)" grep -qF "Can not load $INSTALL/libovacpi.so (error 126)" "$WORK/railmind.err"
finish
