#!/usr/bin/env bash
# CPU ratio takes part only when item 258 or 257 is usable and the
# system-control service does not look after it.
source "$(dirname "$0")/lib.sh"

ratio_written() { grep -c '^AcpiSetItem id=0x03000013 .* mode=2 ' "$INSTALL/ovacpi-journal.log" || true; }
ratio_read() { grep -c '^AcpiGetItem id=0x03000013 ' "$INSTALL/ovacpi-journal.log" || true; }

cycle() {
  sim clear-journal >/dev/null
  "$CTL" suspend
  reads=$(ratio_read)
  sim scramble >/dev/null
  "$CTL" resume 18
}

# The service answers that it looks after CPU ratio (state 3).
install_board "$SIMDIR/ovacpi-board.json"
start_service --state 3 --log "$WORK/requests.log"
start_railmind
cycle
check_eq "service owns ratio: no ratio read at suspend" 0 "$reads"
check_eq "service owns ratio: no ratio written back" 0 "$(ratio_written)"
check "service owns ratio: power items still written back" test -n "$(write_backs)"
check_eq "service asked at suspend and resume" 2 "$(grep -c . "$WORK/requests.log")"
"$CTL" close
wait_exit "$RAILMIND_PID" || true
kill -TERM "${PIDS[0]}"; wait_exit "${PIDS[0]}" || true

# The service leaves CPU ratio to the program (state 2).
start_service --state 2
start_railmind
cycle
check_eq "service state 2: ratio read at suspend" 4 "$reads"
check_eq "service state 2: ratio written back (4 positions and the repeat)" 5 "$(ratio_written)"
"$CTL" close
wait_exit "$RAILMIND_PID" || true

# Neither item 257 nor 258 usable: no ratio profile, no ratio write-back.
rm -rf "$RAILMIND_ROOT/var/lib"
install_board "$SIMDIR/boards/no-ratio-control.json"
start_railmind
check "no ratio control: Default.oc written" test -f "$PROFILES/Default.oc"
check "no ratio control: no RatioDefault.oc" test ! -e "$PROFILES/RatioDefault.oc"
cycle
check_eq "no ratio control: ratio untouched" "0 0" "$reads $(ratio_written)"
"$CTL" close
wait_exit "$RAILMIND_PID" || true
finish
