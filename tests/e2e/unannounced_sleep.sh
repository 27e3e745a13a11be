#!/usr/bin/env bash
# Sleeps the system does not announce, with the real program and the
# simulated board; the sleeping clock is put ahead through the test-only
# RAILMIND_TEST_SLEEP_CLOCK file. Always: a trace, event 14 once per sleep,
# the status file and `railmind-ctl status`. CarryUnannouncedSleep off
# (absent, 0, or invalid): the firmware journal is byte for byte that of a run
# without any such sleep. On: the display-off snapshot reads what a suspend
# reads, and the restore from it writes what an announced resume writes.
source "$(dirname "$0")/lib.sh"

install_board "$SIMDIR/ovacpi-board.json"
KEY="$RAILMIND_ROOT/etc/registry/HKEY_LOCAL_MACHINE/Software/Railmind"
export RAILMIND_TEST_SLEEP_CLOCK=$WORK/sleep-clock
ASLEEP=0

# CarryUnannouncedSleep as a REG_DWORD (four bytes, little-endian); "string"
# gives another type; no argument: absent.
set_carry() {
  rm -rf "$KEY"
  [ $# -eq 0 ] && return 0
  mkdir -p "$KEY"
  if [ "$1" = string ]; then printf 'on\0' | iconv -t UTF-32LE >"$KEY/CarryUnannouncedSleep"; return 0; fi
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) 0 0)" >"$KEY/CarryUnannouncedSleep"
}
# The machine "sleeps" for MS milliseconds: the sleeping clock moves ahead.
nap() {  # ms
  ASLEEP=$((ASLEEP + $1))
  echo "$ASLEEP" >"$RAILMIND_TEST_SLEEP_CLOCK"
}
stop_railmind() {
  "$CTL" close
  set +e
  wait_exit "$RAILMIND_PID"
  set -e
}
fresh_board() {
  sim clear-faults >/dev/null
  sim reset >/dev/null
  sim clear-journal >/dev/null
}
journal() { cat "$INSTALL/ovacpi-journal.log"; }
mark() { MARK=$(journal_lines); }
since_mark() { tail -n "+$((MARK + 1))" "$INSTALL/ovacpi-journal.log"; }
# The calls without the values read (the board's state differs between two
# sleeps where the restore writes nothing) nor written (what each snapshot read).
calls() { sed -E 's/ value=[0-9]+//' <<<"$1"; }
events14() { grep -a '^event 14 ' "$WORK/railmind.err" || true; }
traced() { grep -aqxF "$1" "$WORK/railmind.err"; }
NOT_CARRIED="the settings were not carried across this sleep"

# One run: an announced cycle, then (unless "quiet") the display turning off,
# a 30 s sleep nobody announces, the display back on, and a resume that finds
# Railmind not suspended. The journal of the whole run.
run_journal() {  # quiet|sleeps, carry setting...
  local what=$1; shift
  set_carry "$@"
  fresh_board
  start_railmind
  "$CTL" suspend
  nap 20000
  "$CTL" resume 18
  if [ "$what" = sleeps ]; then
    "$CTL" display off
    nap 30000
    "$CTL" display on
    "$CTL" resume 18
  fi
  stop_railmind
  journal
}

# --- Off: the same firmware calls as without the sleep, byte for byte.
quiet=$(run_journal quiet)
check "an announced sleep is not reported" test -z "$(events14)"
check "the run wrote back at the resume" grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$quiet"
for carry in none 0 2 string; do
  if [ $carry = none ]; then journal_now=$(run_journal sleeps); else journal_now=$(run_journal sleeps $carry); fi
  check_eq "off ($carry): the journal is that of a run without the sleep" "$quiet" "$journal_now"
  check_eq "off ($carry): event 14 once, seen at display on" \
    "event 14 (warning): The computer slept for about 30 s without announcing it; $NOT_CARRIED." "$(events14)"
  check "off ($carry): traced" traced \
    "Sleep: the computer slept for about 30 s without announcing it (seen at display on); $NOT_CARRIED"
  case $carry in
    2) check "2 is traced as off" traced \
         "Sleep: CarryUnannouncedSleep 2 is neither 0 nor 1, carrying across unannounced sleeps is off" ;;
    string) check "a string is traced as off" traced \
              "Sleep: CarryUnannouncedSleep is not a REG_DWORD, carrying across unannounced sleeps is off" ;;
    *) check "off ($carry): no trace of the setting" test -z "$(grep -a 'CarryUnannouncedSleep' "$WORK/railmind.err")" ;;
  esac
done

# --- Seen where it is seen, under 2 s not at all, one event per sleep, and
# the status file and railmind-ctl status tell of the last one.
set_carry
fresh_board
start_railmind
nap 1900
"$CTL" display on
check "a gap under 2 s is not reported" test -z "$(events14)"
nap 4000
"$CTL" resume 7
nap 9000
"$CTL" suspend
"$CTL" resume 18
nap 3000
"$CTL" display dimmed
"$CTL" display on
check_eq "each sleep once, where it was seen" \
  "event 14 (warning): The computer slept for about 4 s without announcing it; $NOT_CARRIED.
event 14 (warning): The computer slept for about 9 s without announcing it; $NOT_CARRIED.
event 14 (warning): The computer slept for about 3 s without announcing it; $NOT_CARRIED." "$(events14)"
check "seen at a resume without a suspend" traced \
  "Sleep: the computer slept for about 4 s without announcing it (seen at a resume without a suspend); $NOT_CARRIED"
check "seen at a suspend" traced \
  "Sleep: the computer slept for about 9 s without announcing it (seen at a suspend); $NOT_CARRIED"
check "seen at display dimmed" traced \
  "Sleep: the computer slept for about 3 s without announcing it (seen at display dimmed); $NOT_CARRIED"
status_text=$("$CTL" status)
check "railmind-ctl status tells of the last one" grep -qE \
  "^Sleeps not announced by the system: 3; the last seen [0-9T:Z-]+ at display dimmed, about 3 s: $NOT_CARRIED\$" \
  <<<"$status_text"
status_json=$("$CTL" status --json)
check "the status file counts them" grep -qE '"count": ?3' <<<"$status_json"
check "the status file has the last one's length" grep -qE '"seconds": ?3' <<<"$status_json"
stop_railmind

# --- On: the display-off snapshot and the restore from it.
set_carry 1
fresh_board
start_railmind
check "on: traced" traced "Sleep: the settings are carried across unannounced sleeps from the display-off snapshot"
mark
"$CTL" suspend
suspend_reads=$(since_mark)
sim scramble >/dev/null
mark
nap 10000
"$CTL" resume 18
resume_writes=$(since_mark)
mark
"$CTL" display off
display_off_reads=$(since_mark)
check_eq "on: the display-off snapshot makes the calls of a suspend" "$(calls "$suspend_reads")" "$(calls "$display_off_reads")"
sim scramble >/dev/null
mark
nap 30000
"$CTL" display on
restore_writes=$(since_mark)
check_eq "on: the restore makes the calls of an announced resume" "$(calls "$resume_writes")" "$(calls "$restore_writes")"
check_eq "on: and writes back the same values" "$(grep '^AcpiSetItem' <<<"$resume_writes")" \
  "$(grep '^AcpiSetItem' <<<"$restore_writes")"
check_eq "on: event 14 says what was done, then the restore's own event" \
  "event 14 (warning): The computer slept for about 30 s without announcing it; the settings were restored from the snapshot taken when the display turned off.
event 10 (information): After resume every setting came back: 26 written, 0 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written." \
  "$(grep -a '^event 1[04] ' "$WORK/railmind.err" | tail -n 2)"
# The snapshot was used: the next sleep without a display-off has none.
mark
nap 5000
"$CTL" resume 18
check_eq "on: a used snapshot is not used again" "" "$(since_mark)"
check "on: a sleep without a display-off snapshot says so" traced \
  "Sleep: the computer slept for about 5 s without announcing it (seen at a resume without a suspend); $NOT_CARRIED: no snapshot was taken when the display turned off"
# A display back on without a sleep drops it.
"$CTL" display off
mark
"$CTL" display on
check_eq "on: display back on without a sleep: no firmware call" "" "$(since_mark)"
check "on: the dropped snapshot is traced" traced \
  "Sleep: the display came back on without a sleep, the display-off snapshot is dropped"
nap 6000
"$CTL" resume 18
check_eq "on: nothing is restored from a dropped snapshot" "" "$(since_mark)"
# An announced suspend replaces it with its own.
"$CTL" display off
"$CTL" suspend
mark
nap 8000
"$CTL" display on
"$CTL" resume 18
check "on: the announced resume restores from the suspend's snapshot" \
  grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$(since_mark)"
check_eq "on: events 14 in all" 3 "$(events14 | wc -l)"
stop_railmind

finish
