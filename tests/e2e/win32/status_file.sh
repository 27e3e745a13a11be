#!/usr/bin/env bash
# The status file of the real Railmind.exe under Wine: written to
# %LOCALAPPDATA%\Railmind\status.json after the start, a suspend and a resume,
# shown by railmind-ctl.exe status (and --json); and railmind-ctl.exe report
# reads the DLL's PE headers and exports without loading it.
source "$(dirname "$0")/winlib.sh"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
# The prefix's own local application-data folder (per user); a fresh status file.
status_file() { find "$WINEPREFIX/drive_c/users" -path '*/Railmind/status.json' 2>/dev/null | head -n 1; }
old=$(status_file)
[ -z "$old" ] || rm -f "$old"

start_watcher boxes
start_railmind || exit 1
STATUS=$(status_file)
check "the status file is in the user's local application data" test -n "$STATUS"
check "written after the start" grep -q '"state": "running"' "$STATUS"
check "the library was loaded" grep -q '"result": "loaded"' "$STATUS"

win "$CTL_EXE" suspend
check "suspended after the suspend" grep -q '"state": "suspended"' "$STATUS"
sim scramble >/dev/null
sim fault keep 32 45 >/dev/null
win "$CTL_EXE" resume 18
sim clear-faults >/dev/null
summary=$(win "$CTL_EXE" status)
echo "$summary"
check "status: running" grep -qx "Railmind is running" <<<"$summary"
check "status: the last resume" grep -q "NOT everything came back" <<<"$summary"
check "status: the differing item" grep -qE "\($((0x0E020020))\): expected 41( \(0\.800\))?, read back 45" <<<"$summary"
check "status --items: the table of the last resume" grep -q "^Items of the last resume" <<<"$(win "$CTL_EXE" status --items)"
check_eq "--json prints the file as it is" "$(tr -d '\r' <"$STATUS")" "$(win "$CTL_EXE" status --json)"

report=$(win "$CTL_EXE" report)
check "report: the DLL's PE format" grep -qE '^  format PE32\+?, machine ' <<<"$report"
check "report: every entry point exported" test "$(grep -c ': exported$' <<<"$report")" -eq 13
check "report: the profile with item names and the board's texts" grep -qx '  0x0E020020  CPU Core Voltage  41 (0.800)' <<<"$report"
check "report: the status file" grep -q '"format": 1' <<<"$report"
# Wine keeps no event log (ReadEventLogW finds nothing): on Windows the last
# 20 events of Railmind's source are listed here.
check "report: the event log part" grep -qE '^  (none|the event log cannot be read \(error [0-9]+\)|.*  event [0-9]+ \()' \
  <<<"$(grep -A1 '^The last 20 Railmind events' <<<"$report")"

win "$CTL_EXE" close
wait_exit "$RAILMIND_PID" 30 || true
# Nothing is written at the stop: the file is the last one of a Railmind no longer there.
check "after the close: the last state seen" grep -q '^Railmind .*, last seen running, started ' \
  <<<"$(win "$CTL_EXE" status || true)"
check_no_seh_faults
finish
