#!/usr/bin/env bash
# What each write-back came to, on the debugger output: a clean cycle, an item
# that does not keep the value written, refused calls, write-backs that report
# success other than by bit 0, and an item never read (with its event).
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"

# The trace lines written since the given line count of stderr, without the
# program's event lines (their own scenario: event_log.sh).
traces_after() { tail -n "+$(($1 + 1))" "$WORK/railmind.err" | grep -av '^event [0-9]' || true; }
trace_count() { wc -l <"$WORK/railmind.err"; }
# The program's event lines since the given line count of stderr.
events_after() { tail -n "+$(($1 + 1))" "$WORK/railmind.err" | grep -a '^event [0-9]' || true; }
# "Name(signed id)" of an item, as the trace lines start.
head_of() {  # full id
  local name
  name=$(sim show | awk -v id="$1" '$2 == id { for (i = 8; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "") }')
  name=${name% \[unusable\]}
  echo "$name($(($1)))"
}
# One sleep: suspend, the board loses its settings, resume; TRACES holds the
# debugger output of the resume.
sleep_cycle() {
  "$CTL" suspend
  sim scramble >/dev/null
  local mark
  mark=$(trace_count)
  "$CTL" resume 18
  TRACES=$(traces_after "$mark")
  EVENTS=$(events_after "$mark")
}

start_railmind

# A clean cycle: only "Apply" lines, then the two summaries.
sleep_cycle
check_eq "clean cycle: one Apply line per power item, nothing else per item" 26 \
  "$(grep -c ') Apply$' <<<"$TRACES" || true)"
check_eq "clean cycle: no mismatch, failure or skip" "" "$(grep -E 'Apply(:| failed| skipped)' <<<"$TRACES" || true)"
# Besides them only the service query (no service runs here) is traced.
check_eq "clean cycle: each summary after its restore" \
  "Restore: 26 written, 0 differ, 0 failed, 0 skipped"$'\n'"CPU ratio restore: 4 positions written" \
  "$(grep -v -e ') Apply$' -e '^\[BasicNamedPipe<char_t>::Call\] failed' <<<"$TRACES")"

# Item 32 does not keep what is written: it settles on 45 instead of the
# recorded 41.
core=$(head_of 0x0E020020)
sim fault keep 32 45 >/dev/null
sleep_cycle
check_eq "kept another value: the mismatch line right after its Apply line" \
  "$core Apply"$'\n'"$core Apply: read back 45, expected 41" \
  "$(grep -F -A1 "$core Apply" <<<"$TRACES" | head -n 2)"
check_eq "kept another value: counted as written and differing" \
  "Restore: 26 written, 1 differ, 0 failed, 0 skipped" "$(grep '^Restore: ' <<<"$TRACES")"
check_eq "kept another value: the firmware holds the board's value" 45 \
  "$(sim show | awk '$2 == "0x0E020020" { print $6 }')"
sim clear-faults >/dev/null

# Refused calls: the write of item 33, the read back of item 36 (its second
# read from now: the read before the write is the first), the writes of the
# ratio item.
sim set 32 41 >/dev/null
"$CTL" suspend
sim fault write 33 >/dev/null
sim fault read 36 2 >/dev/null
sim fault write 0x03000013 >/dev/null
sim scramble >/dev/null
mark=$(trace_count)
"$CTL" resume 7
TRACES=$(traces_after "$mark")
h33=$(head_of 0x0E020021)
h36=$(head_of 0x0E020024)
check_eq "refused write: only the failure line" "$h33 Apply failed" "$(grep -F "$h33" <<<"$TRACES")"
check_eq "refused read back: the Apply line, then the failure line" "$h36 Apply"$'\n'"$h36 Apply failed" \
  "$(grep -F "$h36" <<<"$TRACES")"
check_eq "refused calls: counted as failed" "Restore: 24 written, 0 differ, 2 failed, 0 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES")"
check_eq "refused calls: no other item is affected" 25 "$(grep -c ') Apply$' <<<"$TRACES" || true)"
check_eq "rule: a write-back result of 0 counts as failed (ratio positions)" "CPU ratio restore: 0 positions written" \
  "$(grep '^CPU ratio restore: ' <<<"$TRACES")"
sim clear-faults >/dev/null

# A write-back succeeds when its result is nonzero, bit 0 or not: the library
# answers 2 for item 33 and for the ratio item (the fault stores nothing, and
# nothing changed in between, so the read back matches).
"$CTL" suspend
sim fault write 33 --result 2 >/dev/null
sim fault write 0x03000013 --result 2 >/dev/null
mark=$(trace_count)
"$CTL" resume 7
TRACES=$(traces_after "$mark")
check_eq "rule: a write-back result of 2 counts as written (power items)" \
  "$h33 Apply"$'\n'"Restore: 26 written, 0 differ, 0 failed, 0 skipped" \
  "$(grep -F -e "$h33" -e 'Restore: ' <<<"$TRACES")"
check_eq "rule: a write-back result of 2 counts as written (ratio positions)" \
  "CPU ratio restore: 4 positions written" "$(grep '^CPU ratio restore: ' <<<"$TRACES")"
check_eq "result 2: the library answered 2 to each of these write-backs" 6 \
  "$(grep -c 'AcpiSetItem .*mode=2 result=2' "$INSTALL/ovacpi-journal.log" || true)"
sim clear-faults >/dev/null

"$CTL" close
set +e
wait_exit "$RAILMIND_PID"
code=$?
set -e
check_eq "exit code after the close request" 0 "$code"

# An item whose reads always fail is never read, so never written back.
sim reset >/dev/null
sim fault read 38 >/dev/null
sim clear-journal >/dev/null
start_railmind
sleep_cycle
h38=$(head_of 0x0E000026)
check_eq "never read: skipped with its own line" "$h38 Apply skipped: never read" "$(grep -F "$h38" <<<"$TRACES")"
check_eq "never read: nothing written for it" "" "$(write_backs | grep '^0x0E000026 ' || true)"
check_eq "never read: counted as skipped" "Restore: 25 written, 0 differ, 0 failed, 1 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES")"
check_eq "rule: one item never read, all else restored, ratio whole: not every setting came back (event 11 names it)" \
  "event 11 (warning): After resume not every setting came back: 25 written, 0 differ, 0 failed, 1 skipped. CPU ratio: 4 positions written.; $h38: never read, not written" \
  "$EVENTS"
"$CTL" close
set +e
wait_exit "$RAILMIND_PID"
set -e

# The value texts a person is shown for restored indexes: the items' own
# texts through the installed library (a voltage, an extra string, an option,
# a ratio).
check_eq "value texts of restored indexes" \
  "0x0E020020 41 0.800"$'\n'"0x0E020020 0 Auto"$'\n'"0x0E080022 1 Manual"$'\n'"0x03000013 37 44" \
  "$("$ITEMTEXT" 0x0E020020 41 0x0E020020 0 0x0E080022 1 0x03000013 37)"
set +e
"$ITEMTEXT" 0x0E020020 >/dev/null 2>&1
usage=$?
"$ITEMTEXT" 0x0E0000FF 1 >/dev/null 2>&1
unknown=$?
set -e
check_eq "value texts: a pair without its index is refused, an unknown item reported" "1 2" "$usage $unknown"
finish
