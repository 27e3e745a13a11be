#!/usr/bin/env bash
# Sleeps that Windows does not announce, with the real Railmind.exe under Wine
# and the sleeping clock put ahead through RAILMIND_TEST_SLEEP_CLOCK.
#
# What Wine shows: the run-time lookup of RegisterPowerSettingNotification and
# its undoing at close (Wine 8 has them as stubs that note each call on the
# win channel and never send a display change), the two clocks, and the form's
# side through `railmind-ctl display`, which sends the display change as the
# window procedure hands it on. What it cannot show: a real
# PBT_POWERSETTINGCHANGE (PlatformDisplayStateTest sends one in-process) and a
# real sleep. CarryUnannouncedSleep off: the journal is that of a run without
# the sleep; on: the restore from the display-off snapshot.
source "$(dirname "$0")/winlib.sh"
RAILMIND_WINEDEBUG+=",fixme+advapi,+eventlog,fixme+win"
CARRY_KEY='HKLM\Software\Railmind'
export RAILMIND_TEST_SLEEP_CLOCK="$WORK_WIN\\sleep-clock"
ASLEEP=0
NOT_CARRIED="the settings were not carried across this sleep"

nap() {  # ms
  ASLEEP=$((ASLEEP + $1))
  echo "$ASLEEP" >"$WORK/sleep-clock"
}
close_railmind() {
  check "close request handled" win "$CTL_EXE" close
  local code=0
  wait_exit "$RAILMIND_PID" 30 || code=$?
  check_eq "exit code after the close request" 0 "$code"
}
# Event 14's calls of a run (type 2, a warning), and its inserts.
events14() { tr -d '\r' <"$WORK/$1.err" | grep -acE ':fixme:advapi:ReportEventW \([0-9A-Fa-f]+,0x0002,0x[0-9a-fA-F]{4},0x0000000e,' || true; }
inserted() { tr -d '\r' <"$WORK/$1.err" | grep -aqxE ".*:warn:eventlog:ReportEventW L\"$2\""; }
trace_seen() { debug_lines "$1" | grep -qxF "$2"; }
# One run: an announced cycle, then (unless "quiet") the display off, a 30 s
# sleep nobody announces, the display on and a resume without a suspend.
one_run() {  # quiet|sleeps, log name
  clear_journal
  start_railmind "$2" || exit 1
  win "$CTL_EXE" suspend
  nap 20000
  win "$CTL_EXE" resume 18
  if [ "$1" = sleeps ]; then
    win "$CTL_EXE" display off
    nap 30000
    win "$CTL_EXE" display on
    win "$CTL_EXE" resume 18
  fi
  close_railmind
}

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
win reg delete "$CARRY_KEY" /f >/dev/null 2>&1 || true

# --- Off: the same firmware calls as without the sleep, and event 14.
one_run quiet quiet
quiet=$(tr -d '\r' <"$JOURNAL")
check "the quiet run wrote back" grep -q 'AcpiSetItem id=0x0E020020 value=41 mode=2' <<<"$quiet"
check_eq "an announced sleep is not reported" 0 "$(events14 quiet)"
sim reset >/dev/null
one_run sleeps off
check_eq "off: the journal is that of a run without the sleep" "$quiet" "$(tr -d '\r' <"$JOURNAL")"
check_eq "off: event 14 once" 1 "$(events14 off)"
check "off: event 14's length" inserted off 30
check "off: event 14 says the settings were not carried" inserted off "$NOT_CARRIED"
check "off: traced" trace_seen off \
  "Sleep: the computer slept for about 30 s without announcing it (seen at display on); $NOT_CARRIED"
check "the display registration was looked up and made" \
  grep -aq 'fixme:win:RegisterPowerSettingNotification' "$WORK/off.err"
check "and undone at close" grep -aq 'fixme:win:UnregisterPowerSettingNotification' "$WORK/off.err"

# --- On: the display-off snapshot, then the restore from it.
require "CarryUnannouncedSleep as a DWORD" \
  win reg add "$CARRY_KEY" /v CarryUnannouncedSleep /t REG_DWORD /d 1 /f >/dev/null
sim reset >/dev/null
clear_journal
start_railmind on || exit 1
check "on: traced" trace_seen on "Sleep: the settings are carried across unannounced sleeps from the display-off snapshot"
win "$CTL_EXE" display off
check "on: the display-off snapshot reads the items" test "$(journal_lines)" -gt 0
check_eq "on: and writes nothing back" "" "$(write_backs)"
sim scramble >/dev/null
clear_journal
nap 30000
win "$CTL_EXE" display on
carried=$(write_backs)
check "on: the restore wrote back" grep -q '^0x0E020020 41$' <<<"$carried"
# What an announced cycle writes back now, from the same values.
win "$CTL_EXE" suspend
sim scramble >/dev/null
clear_journal
win "$CTL_EXE" resume 18
check_eq "on: the restore writes back what an announced resume writes back" "$(write_backs)" "$carried"
check "on: event 14 says the settings were restored" \
  inserted on "the settings were restored from the snapshot taken when the display turned off"
check "on: the restore's summary" trace_seen on "Restore: 26 written, 0 differ, 0 failed, 0 skipped"
close_railmind
win reg delete "$CARRY_KEY" /f >/dev/null 2>&1 || true

finish
