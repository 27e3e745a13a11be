#!/usr/bin/env bash
# The settle check of the real Railmind.exe under Wine, against the simulated
# ovacpi.dll with firmware that drops a written value again: a SettleSeconds
# of another type than REG_DWORD is off, with its trace; a REG_DWORD turns the
# check on, which reads back what the restore wrote and re-applies only what
# the board dropped, at most twice, reported as events 12 and 13.
source "$(dirname "$0")/winlib.sh"
RAILMIND_WINEDEBUG+=",fixme+advapi,+eventlog"
SETTLE_KEY='HKLM\Software\Railmind'
CORE="CPU Core Voltage($((0x0E020020)))"

# Each event of a run as "TYPE ID|insert|...", from Wine's stub of ReportEventW
# (event_log.sh tells how Wine notes them).
wine_events() {  # log name
  local line out="" type=""
  while IFS= read -r line; do
    if [[ $line =~ :fixme:advapi:ReportEventW\ \([0-9A-Fa-f]+,0x([0-9a-fA-F]{4}),0x[0-9a-fA-F]{4},0x([0-9a-fA-F]{8}), ]]; then
      [ -z "$out" ] || echo "$out"
      case ${BASH_REMATCH[1]} in 0002) type=warning ;; 0004) type=information ;; *) type=type-${BASH_REMATCH[1]} ;; esac
      out="$type $((16#${BASH_REMATCH[2]}))"
    elif [[ $line =~ :(trace|warn|err):eventlog:ReportEventW\ L\"(.*)\"$ ]]; then
      out+="|${BASH_REMATCH[2]}"
    fi
  done < <(tr -d '\r' <"$WORK/$1.err" | grep -aE ':fixme:advapi:ReportEventW \(|:eventlog:ReportEventW L"' || true)
  [ -z "$out" ] || echo "$out"
}
settle_events() { wine_events railmind | grep -E '^[a-z]+ 1[23]\|' || true; }
# One sleep: suspend, the board loses its settings, resume; MARK is the
# journal's length once the resume has been handled.
sleep_cycle() {
  win "$CTL_EXE" suspend
  sim scramble >/dev/null
  win "$CTL_EXE" resume 18
  MARK=$(journal_lines)
}
after_mark() { tr -d '\r' <"$JOURNAL" | tail -n "+$((MARK + 1))"; }
trace_seen() { debug_lines railmind | grep -qxF "$1"; }
close_railmind() {
  check "close request handled" win "$CTL_EXE" close
  local code=0
  wait_exit "$RAILMIND_PID" 30 || code=$?
  check_eq "exit code after the close request" 0 "$code"
}

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

# A string value is no REG_DWORD: off, traced, and the cycle makes no check.
require "SettleSeconds as a string" win reg add "$SETTLE_KEY" /v SettleSeconds /t REG_SZ /d 3 /f >/dev/null
start_railmind || exit 1
check "a string value: traced as off" trace_seen 'Settle: SettleSeconds is not a REG_DWORD, the settle check is off'
sleep_cycle
sleep 4
check_eq "a string value: nothing after the restore" "" "$(after_mark)"
close_railmind

# Three seconds: long enough that the resume's mark is taken before the check.
require "SettleSeconds as a DWORD" win reg add "$SETTLE_KEY" /v SettleSeconds /t REG_DWORD /d 3 /f >/dev/null
start_railmind || exit 1
check "a DWORD: traced as on" trace_seen 'Settle: the settle check runs 3 s after each resume'

sleep_cycle
check "nothing drifted: summary" wait_until 30 trace_seen 'Settle: 26 held, 0 re-applied, 0 still differ'
check_eq "nothing drifted: only reads, one per power item" "26 AcpiGetItem" \
  "$(after_mark | awk '{ print $1 }' | sort | uniq -c | awk '{ print $1, $2 }')"

sim fault revert 32 3 300 >/dev/null
sleep_cycle
check "reverts once: summary" wait_until 30 trace_seen 'Settle: 25 held, 1 re-applied, 0 still differ'
check_eq "reverts once: one write, item 32 with the value restored" \
  "AcpiSetItem id=0x0E020020 value=41 mode=2 result=1" "$(after_mark | grep '^AcpiSetItem' || true)"
check "reverts once: the drift is traced" trace_seen "Settle: $CORE read back 3, expected 41"

sim fault revert 32 3 300 always >/dev/null
sleep_cycle
check "reverts always: summary" wait_until 40 trace_seen 'Settle: 25 held, 1 re-applied, 1 still differ'
check_eq "reverts always: two writes of item 32" 2 "$(after_mark | grep -c '^AcpiSetItem id=0x0E020020 value=41 ' || true)"
check_eq "reverts always: nothing else written" 2 "$(after_mark | grep -c '^AcpiSetItem' || true)"
sim clear-faults >/dev/null

check_eq "events 12 and 13, one per cycle" \
  "information 12|3|26
warning 13|3|25|1|0|$CORE: written 41, found 3, re-applied once, held
warning 13|3|25|1|1|$CORE: written 41, found 3, re-applied twice, still differs (read back 3)" "$(settle_events)"
close_railmind
win reg delete "$SETTLE_KEY" /f >/dev/null || true
stop_watcher
check_eq "no message box" "" "$BOXES"
finish
