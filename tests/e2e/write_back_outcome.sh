#!/usr/bin/env bash
# What each write-back came to, on the debugger output: a clean cycle, an item
# that does not keep the value written, refused calls, write-backs that report
# success other than by bit 0, and an item never read (with its event); each
# restore ends with its summaries.
source "$(dirname "$0")/lib.sh"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

# One sleep: suspend, the board loses its settings, resume; TRACES holds the
# debugger output of the resume (of the run RUN), EVENTS its events.
RUN=railmind
sleep_cycle() {
  ctl suspend
  sim scramble >/dev/null
  resume_traced 18
}
resume_traced() {  # reason
  local mark events_mark
  mark=$(trace_count "$RUN")
  events_mark=$(event_count "$RUN")
  ctl resume "$1"
  TRACES=$(traces_after "$mark" "$RUN")
  EVENTS=$(events_after "$events_mark" "$RUN")
}

start_railmind || exit 1  # no service runs: CPU ratio takes part

# A clean cycle: only "Apply" lines, then the two summaries.
sleep_cycle
check_eq "clean cycle: one Apply line per power item, nothing else per item" 26 \
  "$(grep -c ') Apply$' <<<"$TRACES" || true)"
check_eq "clean cycle: no mismatch, failure or skip" "" "$(grep -E 'Apply(:| failed| skipped)' <<<"$TRACES" || true)"
# Besides them only the service query (no service runs here) is traced.
check_eq "clean cycle: each summary after its restore" \
  "Restore: 26 written, 0 differ, 0 failed, 0 skipped"$'\n'"CPU ratio restore: 4 positions written" \
  "$(grep -v -e ') Apply$' -e '^\[BasicNamedPipe<char_t>::Call\] failed' <<<"$TRACES")"
check_eq "clean cycle: the summaries come last" "CPU ratio restore: 4 positions written" \
  "$(grep -v 'BasicNamedPipe' <<<"$TRACES" | tail -n 1)"

# Item 32 does not keep what is written: it settles on 45 instead of the
# recorded 41.
core=$(head_of 0x0E020020)
sim fault keep 32 45 >/dev/null
sleep_cycle
check_eq "kept another value: the mismatch line right after its Apply line" \
  "$core Apply"$'\n'"$core Apply: read back 45, expected 41" "$(grep -F -A1 "$core Apply" <<<"$TRACES" | head -n 2)"
check_eq "kept another value: no other line of the item" \
  "$core Apply"$'\n'"$core Apply: read back 45, expected 41" "$(grep -F "$core" <<<"$TRACES" || true)"
check_eq "kept another value: counted as written and differing" \
  "Restore: 26 written, 1 differ, 0 failed, 0 skipped" "$(grep '^Restore: ' <<<"$TRACES" || true)"
check_eq "kept another value: the firmware holds the board's value" 45 \
  "$(firmware_values | awk '$1 == "0x0E020020" { print $2 }')"
sim clear-faults >/dev/null
sim set 32 41 >/dev/null

# The library refuses the write of item 33.
h33=$(head_of 0x0E020021)
ctl suspend
sim fault write 33 >/dev/null
sim scramble >/dev/null
resume_traced 7
check_eq "refused write: only the failure line" "$h33 Apply failed" "$(grep -F "$h33" <<<"$TRACES" || true)"
check_eq "refused write: counted as failed" "Restore: 25 written, 0 differ, 1 failed, 0 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES" || true)"
sim clear-faults >/dev/null

# Refused calls: the write of item 33, the read back of item 36 (its second
# read from now: the read before the write is the first), the writes of the
# ratio item.
ctl suspend
sim fault write 33 >/dev/null
sim fault read 36 2 >/dev/null
sim fault write "$RATIO" >/dev/null
sim scramble >/dev/null
resume_traced 7
h36=$(head_of 0x0E020024)
check_eq "refused calls: the write, only the failure line" "$h33 Apply failed" "$(grep -F "$h33" <<<"$TRACES" || true)"
check_eq "refused read back: the Apply line, then the failure line" "$h36 Apply"$'\n'"$h36 Apply failed" \
  "$(grep -F "$h36" <<<"$TRACES" || true)"
check_eq "refused calls: counted as failed" "Restore: 24 written, 0 differ, 2 failed, 0 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES" || true)"
check_eq "refused calls: no other item is affected" 25 "$(grep -c ') Apply$' <<<"$TRACES" || true)"
check_eq "rule: a write-back result of 0 counts as failed (ratio positions)" "CPU ratio restore: 0 positions written" \
  "$(grep '^CPU ratio restore: ' <<<"$TRACES" || true)"
sim clear-faults >/dev/null

# A write-back succeeds when its result is nonzero, bit 0 or not: the library
# answers 2 for item 33 and for the ratio item (the fault stores nothing, and
# nothing changed in between, so the read back matches).
ctl suspend
sim fault write 33 --result 2 >/dev/null
sim fault write "$RATIO" --result 2 >/dev/null
resume_traced 7
check_eq "rule: a write-back result of 2 counts as written (power items)" \
  "$h33 Apply"$'\n'"Restore: 26 written, 0 differ, 0 failed, 0 skipped" \
  "$(grep -F -e "$h33" -e 'Restore: ' <<<"$TRACES" || true)"
check_eq "rule: a write-back result of 2 counts as written (ratio positions)" \
  "CPU ratio restore: 4 positions written" "$(grep '^CPU ratio restore: ' <<<"$TRACES" || true)"
check_eq "result 2: the library answered 2 to each of these write-backs" 6 \
  "$(journal | grep -c 'AcpiSetItem .*mode=2 result=2' || true)"
sim clear-faults >/dev/null
close_railmind

# An item whose reads always fail is never read, so never written back.
sim reset >/dev/null
sim fault read 38 >/dev/null
clear_journal
RUN=railmind-never-read
start_railmind "$RUN" || exit 1
sleep_cycle
h38=$(head_of 0x0E000026)
check_eq "never read: skipped with its own line" "$h38 Apply skipped: not read at the snapshot" "$(grep -F "$h38" <<<"$TRACES" || true)"
check_eq "never read: nothing written for it" "" "$(write_backs | grep '^0x0E000026 ' || true)"
check_eq "never read: counted as skipped" "Restore: 25 written, 0 differ, 0 failed, 1 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES" || true)"
check_eq "rule: one item never read, all else restored, ratio whole: not every setting came back (event 11 names it)" \
  "$(pick "event 11 (warning): After resume not every setting came back: 25 written, 0 differ, 0 failed, 1 skipped. CPU ratio: 4 positions written.; $h38: not read before the sleep, not written" \
          "warning 11|25|0|0|1|4 positions written|$h38: not read before the sleep, not written")" \
  "$EVENTS"
close_railmind "never read"
check_no_boxes

# The value texts a person is shown for restored indexes: the items' own
# texts through the installed library (a voltage, an extra string, an option,
# a ratio).
if on native; then
  check_eq "value texts of restored indexes" \
    "0x0E020020 41 0.800"$'\n'"0x0E020020 0 Auto"$'\n'"0x0E080022 1 Manual"$'\n'"0x03000013 37 44" \
    "$("$ITEMTEXT" 0x0E020020 41 0x0E020020 0 0x0E080022 1 0x03000013 37)"
  usage=0
  "$ITEMTEXT" 0x0E020020 >/dev/null 2>&1 || usage=$?
  unknown=0
  "$ITEMTEXT" 0x0E0000FF 1 >/dev/null 2>&1 || unknown=$?
  check_eq "value texts: a pair without its index is refused, an unknown item reported" "1 2" "$usage $unknown"
fi
finish
