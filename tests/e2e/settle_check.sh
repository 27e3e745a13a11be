#!/usr/bin/env bash
# The settle check after resume, with the real program and the simulated
# board: off by default with exactly today's firmware calls; on, a board that
# keeps everything gets only reads; a board that drops a value once gets one
# re-apply that holds; one that drops it after every write gets two and is
# reported; a suspend cancels a pending check.
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"
KEY="$RAILMIND_ROOT/etc/registry/HKEY_LOCAL_MACHINE/Software/Railmind"
CORE="CPU Core Voltage($((0x0E020020)))"

# SettleSeconds as a REG_DWORD: four bytes, little-endian. No argument: absent.
set_settle() {
  rm -rf "$KEY"
  [ $# -eq 0 ] && return 0
  mkdir -p "$KEY"
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) 0 0)" >"$KEY/SettleSeconds"
}
# Waits until stderr has a line matching the pattern (up to 30 s).
wait_for_line() {  # pattern
  for _ in $(seq 300); do grep -aqE "$1" "$WORK/railmind.err" && return 0; sleep 0.1; done
  return 1
}
# One sleep: suspend, the board loses its settings, resume. MARK is the
# journal's length once the resume has been handled: the check's calls follow.
sleep_cycle() {
  "$CTL" suspend
  sim scramble >/dev/null
  "$CTL" resume 18
  MARK=$(journal_lines)
}
after_mark() { tail -n "+$((MARK + 1))" "$INSTALL/ovacpi-journal.log"; }
stop_railmind() {
  "$CTL" close
  set +e
  wait_exit "$RAILMIND_PID"
  set -e
}
# A fresh board and journal, then one run of the program with one cycle; the
# run waits as long as a one-second check would need and more.
journal_of_a_cycle() {  # settle setting (none: absent)
  set_settle "$@"
  sim clear-faults >/dev/null
  sim reset >/dev/null
  sim clear-journal >/dev/null
  start_railmind
  sleep_cycle
  sleep 2.5
  stop_railmind
  cat "$INSTALL/ovacpi-journal.log"
}

# Off: absent, 0, or invalid all make the same calls.
baseline=$(journal_of_a_cycle)
check "off: the cycle wrote back" grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$baseline"
check_eq "off: SettleSeconds 0 makes the same calls" "$baseline" "$(journal_of_a_cycle 0)"
check_eq "off: SettleSeconds 301 makes the same calls" "$baseline" "$(journal_of_a_cycle 301)"
check "off: 301 is traced as out of range" \
  grep -aqx 'Settle: SettleSeconds 301 is outside 1 to 300, the settle check is off' "$WORK/railmind.err"
check_eq "off: no settle trace or event" "" "$(grep -aE '^Settle: [0-9]|event 1[23]' "$WORK/railmind.err" || true)"

# On, one second.
set_settle 1
sim clear-faults >/dev/null
sim reset >/dev/null
start_railmind
check "on: traced at start" grep -aqx 'Settle: the settle check runs 1 s after each resume' "$WORK/railmind.err"

# Nothing drifted: one read per power item written, nothing else.
sleep_cycle
check "nothing drifted: event 12" wait_for_line '^(<6>)?event 12'
check_eq "nothing drifted: only reads, one per power item" "26 AcpiGetItem" \
  "$(after_mark | awk '{ print $1 }' | sort | uniq -c | awk '{ print $1, $2 }')"
check "nothing drifted: summary" grep -aqx 'Settle: 26 held, 0 re-applied, 0 still differ' "$WORK/railmind.err"
check_eq "nothing drifted: event text" \
  "event 12 (information): The restored settings held after 1 s: the firmware still holds all 26 power items written at resume." \
  "$(grep -a 'event 12' "$WORK/railmind.err" | tail -n 1)"

# Item 32 drops back to 3 once, 300 ms after the restore's write.
sim fault revert 32 3 300 >/dev/null
sleep_cycle
check "reverts once: event 13" wait_for_line '^(<4>)?event 13'
check_eq "reverts once: one write, of item 32 with the value restored" \
  "AcpiSetItem id=0x0E020020 value=41 mode=2 result=1" "$(after_mark | grep '^AcpiSetItem')"
check_eq "reverts once: 26 reads, the re-apply's two, one at the second check" 29 \
  "$(after_mark | grep -c '^AcpiGetItem')"
check "reverts once: the drift is traced" grep -aqx "Settle: $CORE read back 3, expected 41" "$WORK/railmind.err"
check "reverts once: summary" grep -aqx 'Settle: 25 held, 1 re-applied, 0 still differ' "$WORK/railmind.err"
check_eq "reverts once: event text" \
  "event 13 (warning): Settings changed again after resume (checked 1 s after each write): 25 held, 1 re-applied, 0 still differ.; $CORE: written 41, found 3, re-applied once, held" \
  "$(grep -a 'event 13' "$WORK/railmind.err" | tail -n 1)"
check_eq "reverts once: the board holds the restored value" 41 "$(sim show | awk '$1 == 14 && $2 == "0x0E020020" { print $6 }')"

# Item 32 drops back after every write: two re-applies, then reported.
sim fault revert 32 3 300 always >/dev/null
sleep_cycle
check "reverts always: summary" wait_for_line '^Settle: 25 held, 1 re-applied, 1 still differ$'
check_eq "reverts always: two writes of item 32" \
  "AcpiSetItem id=0x0E020020 value=41 mode=2 result=1"$'\n'"AcpiSetItem id=0x0E020020 value=41 mode=2 result=1" \
  "$(after_mark | grep '^AcpiSetItem')"
check_eq "reverts always: 26 reads, two re-applies of two reads, one read at each later check" 32 \
  "$(after_mark | grep -c '^AcpiGetItem')"
check_eq "reverts always: event text" \
  "event 13 (warning): Settings changed again after resume (checked 1 s after each write): 25 held, 1 re-applied, 1 still differ.; $CORE: written 41, found 3, re-applied twice, still differs (read back 3)" \
  "$(grep -a 'event 13' "$WORK/railmind.err" | tail -n 1)"
sim clear-faults >/dev/null
stop_railmind

# A suspend before the check is due cancels it.
set_settle 4
start_railmind
sleep_cycle
"$CTL" suspend
mark=$(journal_lines)
settled=$(grep -ac '^Settle: [0-9]' "$WORK/railmind.err" || true)
sleep 5
check_eq "suspend cancels: no call after the suspend's snapshot" "" \
  "$(tail -n "+$((mark + 1))" "$INSTALL/ovacpi-journal.log")"
check_eq "suspend cancels: no check ran" "0 0" "$settled $(grep -ac '^Settle: [0-9]' "$WORK/railmind.err" || true)"
"$CTL" resume 7
check "the next resume starts its own check" wait_for_line '^Settle: 26 held, 0 re-applied, 0 still differ$'
stop_railmind

finish
