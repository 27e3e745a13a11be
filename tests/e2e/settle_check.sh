#!/usr/bin/env bash
# The settle check after resume, with the real program and the simulated
# board: off by default, for a value out of range and for one of another type
# than REG_DWORD, with exactly today's firmware calls; on, a board that keeps
# everything gets only reads; a board that drops a value once gets one
# re-apply that holds; one that drops it after every write gets two and is
# reported, as events 12 and 13; a suspend cancels a pending check.
source "$(dirname "$0")/lib.sh"

SETTLE_KEY='HKLM\Software\Railmind'
CORE="CPU Core Voltage($((0x0E020020)))"
# The check's delay: under Wine long enough that the resume's mark is taken
# before the check.
SETTLE=$(pick 1 3)

# SettleSeconds as a REG_DWORD. No argument: absent.
set_settle() {
  delete_key "$SETTLE_KEY"
  [ $# -eq 0 ] || set_dword "$SETTLE_KEY" SettleSeconds "$1"
}
# One sleep: suspend, the board loses its settings, resume. MARK is the
# journal's length once the resume has been handled: the check's calls follow.
sleep_cycle() {
  ctl suspend
  sim scramble >/dev/null
  ctl resume 18
  MARK=$(journal_lines)
}
after_mark() { journal_after "$MARK"; }
# A fresh board and journal, then one run of the program with one cycle; the
# run waits as long as a one-second check would need and more. CYCLE holds
# the run's journal.
journal_of_a_cycle() {  # run name, [settle setting (none: absent)]
  local name=$1; shift
  set_settle "$@"
  sim clear-faults >/dev/null
  sim reset >/dev/null
  clear_journal
  start_railmind "$name" || exit 1
  sleep_cycle
  sleep 2.5
  close_railmind "$name"
  CYCLE=$(journal)
}

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

# Off: absent, 0, or out of range all make the same calls.
journal_of_a_cycle railmind-absent
baseline=$CYCLE
check "off: the cycle wrote back" grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$baseline"
journal_of_a_cycle railmind-0 0
check_eq "off: SettleSeconds 0 makes the same calls" "$baseline" "$CYCLE"
journal_of_a_cycle railmind-301 301
check_eq "off: SettleSeconds 301 makes the same calls" "$baseline" "$CYCLE"
check "off: 301 is traced as out of range" \
  trace_seen 'Settle: SettleSeconds 301 is outside 1 to 300, the settle check is off' railmind-301
check_eq "off: no settle trace or event" "" \
  "$({ traces railmind-301 | grep -aE '^Settle: [0-9]'; events railmind-301 | grep -aE 'event 1[23]|^[a-z]+ 1[23]\|'; } || true)"

# A string value is no REG_DWORD: off, traced, and the cycle makes no check.
delete_key "$SETTLE_KEY"
set_string "$SETTLE_KEY" SettleSeconds 3
start_railmind railmind-string || exit 1
check "a string value: traced as off" \
  trace_seen 'Settle: SettleSeconds is not a REG_DWORD, the settle check is off' railmind-string
sleep_cycle
sleep 4
check_eq "a string value: nothing after the restore" "" "$(after_mark)"
close_railmind "a string value"

# On.
set_settle "$SETTLE"
sim clear-faults >/dev/null
sim reset >/dev/null
start_railmind || exit 1
check "on: traced at start" trace_seen "Settle: the settle check runs $SETTLE s after each resume"

# Nothing drifted: one read per power item written, nothing else.
sleep_cycle
check "nothing drifted: summary" wait_until 30 trace_seen 'Settle: 26 held, 0 re-applied, 0 still differ'
check "nothing drifted: event 12" wait_until 30 event_seen 12
check_eq "nothing drifted: only reads, one per power item" "26 AcpiGetItem" \
  "$(after_mark | awk '{ print $1 }' | sort | uniq -c | awk '{ print $1, $2 }')"

# Item 32 drops back to 3 once, 300 ms after the restore's write.
sim fault revert 32 3 300 >/dev/null
sleep_cycle
check "reverts once: summary" wait_until 30 trace_seen 'Settle: 25 held, 1 re-applied, 0 still differ'
check "reverts once: event 13" wait_until 30 event_seen 13
check_eq "reverts once: one write, of item 32 with the value restored" \
  "AcpiSetItem id=0x0E020020 value=41 mode=2 result=1" "$(after_mark | grep '^AcpiSetItem' || true)"
check_eq "reverts once: 26 reads, the re-apply's two, one at the second check" 29 \
  "$(after_mark | grep -c '^AcpiGetItem' || true)"
check "reverts once: the drift is traced" trace_seen "Settle: $CORE read back 3, expected 41"
check_eq "reverts once: the board holds the restored value" 41 "$(sim show | awk '$1 == 14 && $2 == "0x0E020020" { print $6 }')"

# Item 32 drops back after every write: two re-applies, then reported.
sim fault revert 32 3 300 always >/dev/null
sleep_cycle
check "reverts always: summary" wait_until 40 trace_seen 'Settle: 25 held, 1 re-applied, 1 still differ'
check_eq "reverts always: two writes of item 32, nothing else written" \
  "AcpiSetItem id=0x0E020020 value=41 mode=2 result=1"$'\n'"AcpiSetItem id=0x0E020020 value=41 mode=2 result=1" \
  "$(after_mark | grep '^AcpiSetItem' || true)"
check_eq "reverts always: 26 reads, two re-applies of two reads, one read at each later check" 32 \
  "$(after_mark | grep -c '^AcpiGetItem' || true)"
sim clear-faults >/dev/null

check_eq "events 12 and 13, one per cycle" \
  "$(pick "event 12 (information): The restored settings held after $SETTLE s: the firmware still holds all 26 power items written at resume.
event 13 (warning): Settings changed again after resume (checked $SETTLE s after each write): 25 held, 1 re-applied, 0 still differ.; $CORE: written 41 (0.800), found 3 (0.610), re-applied once, held
event 13 (warning): Settings changed again after resume (checked $SETTLE s after each write): 25 held, 1 re-applied, 1 still differ.; $CORE: written 41 (0.800), found 3 (0.610), re-applied twice, still differs (read back 3 (0.610))" \
          "information 12|$SETTLE|26
warning 13|$SETTLE|25|1|0|$CORE: written 41 (0.800), found 3 (0.610), re-applied once, held
warning 13|$SETTLE|25|1|1|$CORE: written 41 (0.800), found 3 (0.610), re-applied twice, still differs (read back 3 (0.610))")" \
  "$(events railmind | grep -E '^event 1[23] |^[a-z]+ 1[23]\|' || true)"
close_railmind

# A suspend before the check is due cancels it.
set_settle 4
start_railmind railmind-cancel || exit 1
sleep_cycle
ctl suspend
mark=$(journal_lines)
settled=$(traces railmind-cancel | grep -c '^Settle: [0-9]' || true)
sleep 5
check_eq "suspend cancels: no call after the suspend's snapshot" "" "$(journal_after "$mark")"
check_eq "suspend cancels: no check ran" "0 0" "$settled $(traces railmind-cancel | grep -c '^Settle: [0-9]' || true)"
ctl resume 7
check "the next resume starts its own check" \
  wait_until 30 trace_seen 'Settle: 26 held, 0 re-applied, 0 still differ' railmind-cancel
close_railmind cancel
delete_key "$SETTLE_KEY"
check_no_boxes
finish
