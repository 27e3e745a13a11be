#!/usr/bin/env bash
# Sleeps the system does not announce, with the real program and the
# simulated board; the sleeping clock is put ahead through the test-only
# RAILMIND_TEST_SLEEP_CLOCK file and the display's changes are sent by
# `railmind-ctl display`. Always: a trace, event 14 once per sleep, the status
# file and `railmind-ctl status`. CarryUnannouncedSleep off (absent, 0, or
# invalid): the firmware journal is byte for byte that of a run without any
# such sleep. On: the display-off snapshot reads what a suspend reads, and the
# restore from it writes what an announced resume writes.
#
# Under Wine: RegisterPowerSettingNotification is looked up, called and undone
# at close (Wine's stubs note each call on the win channel); Wine never sends
# PBT_POWERSETTINGCHANGE (PlatformDisplayStateTest sends one in-process) and
# no real sleep happens in either run.
source "$(dirname "$0")/lib.sh"

KEY='HKLM\Software\Railmind'
on wine && RAILMIND_WINEDEBUG+=",fixme+win"
echo 0 >"$WORK/sleep-clock"
export RAILMIND_TEST_SLEEP_CLOCK
if on wine; then RAILMIND_TEST_SLEEP_CLOCK="$WORK_WIN\\sleep-clock"; else RAILMIND_TEST_SLEEP_CLOCK=$WORK/sleep-clock; fi
ASLEEP=0
NOT_CARRIED="the settings were not carried across this sleep"
RESTORED="the settings were restored from the snapshot taken when the display turned off"

# CarryUnannouncedSleep: a REG_DWORD, "string" for another type, nothing for
# absent.
set_carry() {
  delete_key "$KEY"
  [ $# -eq 0 ] && return 0
  if [ "$1" = string ]; then set_string "$KEY" CarryUnannouncedSleep on; else set_dword "$KEY" CarryUnannouncedSleep "$1"; fi
}
# The machine "sleeps" for MS milliseconds: the sleeping clock moves ahead.
nap() {  # ms
  ASLEEP=$((ASLEEP + $1))
  echo "$ASLEEP" >"$WORK/sleep-clock"
}
fresh_board() {
  sim clear-faults >/dev/null
  sim reset >/dev/null
  clear_journal
}
mark() { MARK=$(journal_lines); }
since_mark() { journal_after "$MARK"; }
# The calls without the values read (the board's state differs between two
# sleeps where the restore writes nothing) nor written (what each snapshot read).
calls() { sed -E 's/ value=[0-9]+//' <<<"$1"; }
# Event 14 of a run as the platform shows it.
event14() {  # seconds, what was done
  pick "event 14 (warning): The computer slept for about $1 s without announcing it; $2." "warning 14|$1|$2"
}
events14() { events "${1:-railmind}" | grep -aE '^event 14 |^[a-z]+ 14\|' || true; }

# One run: an announced cycle, then (unless "quiet") the display turning off,
# a 30 s sleep nobody announces, the display back on, and a resume that finds
# Railmind not suspended. RUN holds the journal of the whole run.
run_journal() {  # quiet|sleeps, run name, carry setting...
  local what=$1 name=$2
  shift 2
  set_carry "$@"
  fresh_board
  start_railmind "$name" || exit 1
  ctl suspend
  nap 20000
  ctl resume 18
  if [ "$what" = sleeps ]; then
    ctl display off
    nap 30000
    ctl display on
    ctl resume 18
  fi
  close_railmind "$name"
  RUN=$(journal)
}

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

# --- Off: the same firmware calls as without the sleep, byte for byte.
run_journal quiet quiet
quiet=$RUN
check_eq "an announced sleep is not reported" "" "$(events14 quiet)"
check "the run wrote back at the resume" grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$quiet"
for carry in none 0 2 string; do
  if [ $carry = none ]; then run_journal sleeps off-$carry; else run_journal sleeps off-$carry $carry; fi
  check_eq "off ($carry): the journal is that of a run without the sleep" "$quiet" "$RUN"
  check_eq "off ($carry): event 14 once, seen at display on" "$(event14 30 "$NOT_CARRIED")" "$(events14 off-$carry)"
  check "off ($carry): traced" trace_seen \
    "Sleep: the computer slept for about 30 s without announcing it (seen at display on); $NOT_CARRIED" off-$carry
  case $carry in
    2) check "2 is traced as off" trace_seen \
         "Sleep: CarryUnannouncedSleep 2 is neither 0 nor 1, carrying across unannounced sleeps is off" off-$carry ;;
    string) check "a string is traced as off" trace_seen \
              "Sleep: CarryUnannouncedSleep is not a REG_DWORD, carrying across unannounced sleeps is off" off-$carry ;;
    *) check_eq "off ($carry): no trace of the setting" "" "$(traces off-$carry | grep -a 'CarryUnannouncedSleep' || true)" ;;
  esac
done
if on wine; then
  check "the display registration was looked up and made" \
    grep -aq 'fixme:win:RegisterPowerSettingNotification' "$WORK/off-none.err"
  check "and undone at close" grep -aq 'fixme:win:UnregisterPowerSettingNotification' "$WORK/off-none.err"
fi

# --- Seen where it is seen, under 2 s not at all, one event per sleep, and
# the status file and railmind-ctl status tell of the last one.
set_carry
fresh_board
start_railmind seen || exit 1
nap 1900
ctl display on
check_eq "a gap under 2 s is not reported" "" "$(events14 seen)"
nap 4000
ctl resume 7
nap 9000
ctl suspend
ctl resume 18
nap 3000
ctl display dimmed
ctl display on
check_eq "each sleep once, where it was seen" \
  "$(event14 4 "$NOT_CARRIED")
$(event14 9 "$NOT_CARRIED")
$(event14 3 "$NOT_CARRIED")" "$(events14 seen)"
check "seen at a resume without a suspend" trace_seen \
  "Sleep: the computer slept for about 4 s without announcing it (seen at a resume without a suspend); $NOT_CARRIED" seen
check "seen at a suspend" trace_seen \
  "Sleep: the computer slept for about 9 s without announcing it (seen at a suspend); $NOT_CARRIED" seen
check "seen at display dimmed" trace_seen \
  "Sleep: the computer slept for about 3 s without announcing it (seen at display dimmed); $NOT_CARRIED" seen
status_text=$(ctl status)
check "railmind-ctl status tells of the last one" grep -qE \
  "^Sleeps not announced by the system: 3; the last seen [0-9T:Z-]+ at display dimmed, about 3 s: $NOT_CARRIED\$" \
  <<<"$status_text"
status_json=$(ctl status --json)
check "the status file counts them" grep -qE '"count": ?3' <<<"$status_json"
check "the status file has the last one's length" grep -qE '"seconds": ?3' <<<"$status_json"
close_railmind seen

# --- On: the display-off snapshot and the restore from it.
set_carry 1
fresh_board
start_railmind || exit 1
check "on: traced" trace_seen "Sleep: the settings are carried across unannounced sleeps from the display-off snapshot"
mark
ctl suspend
suspend_reads=$(since_mark)
sim scramble >/dev/null
mark
nap 10000
ctl resume 18
resume_writes=$(since_mark)
mark
ctl display off
display_off_reads=$(since_mark)
check_eq "on: the display-off snapshot makes the calls of a suspend" "$(calls "$suspend_reads")" "$(calls "$display_off_reads")"
sim scramble >/dev/null
mark
nap 30000
ctl display on
restore_writes=$(since_mark)
check_eq "on: the restore makes the calls of an announced resume" "$(calls "$resume_writes")" "$(calls "$restore_writes")"
check_eq "on: and writes back the same values" "$(grep '^AcpiSetItem' <<<"$resume_writes")" \
  "$(grep '^AcpiSetItem' <<<"$restore_writes")"
check_eq "on: event 14 says what was done, then the restore's own event" \
  "$(event14 30 "$RESTORED")
$(pick "event 10 (information): After resume every setting came back: 26 written, 0 differ, 0 failed, 0 skipped. CPU ratio: 4 positions written." \
       "information 10|26|0|0|0|4 positions written")" \
  "$(events railmind | grep -aE '^event 1[04] |^[a-z]+ 1[04]\|' | tail -n 2)"
check "on: the restore's summary" trace_seen "Restore: 26 written, 0 differ, 0 failed, 0 skipped"
check "on: the status file has the restore as a resume" grep -qE '"resumeCount": ?2' <<<"$(ctl status --json)"
# The snapshot was used: the next sleep without a display-off has none.
mark
nap 5000
ctl resume 18
check_eq "on: a used snapshot is not used again" "" "$(since_mark)"
check "on: a sleep without a display-off snapshot says so" trace_seen \
  "Sleep: the computer slept for about 5 s without announcing it (seen at a resume without a suspend); $NOT_CARRIED: no snapshot was taken when the display turned off"
# A display back on without a sleep drops it.
ctl display off
mark
ctl display on
check_eq "on: display back on without a sleep: no firmware call" "" "$(since_mark)"
check "on: the dropped snapshot is traced" trace_seen \
  "Sleep: the display came back on without a sleep, the display-off snapshot is dropped"
nap 6000
ctl resume 18
check_eq "on: nothing is restored from a dropped snapshot" "" "$(since_mark)"
# An announced suspend replaces it with its own.
ctl display off
ctl suspend
mark
nap 8000
ctl display on
ctl resume 18
check "on: the announced resume restores from the suspend's snapshot" \
  grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$(since_mark)"
check_eq "on: events 14 in all" 3 "$(events14 | wc -l)"
close_railmind
delete_key "$KEY"
check_no_boxes
finish
