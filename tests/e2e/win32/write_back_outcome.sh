#!/usr/bin/env bash
# What each write-back came to, on the debugger output of the real
# Railmind.exe under Wine: a clean sleep cycle, an item that does not keep the
# value written, and a refused write; each restore ends with its summaries.
source "$(dirname "$0")/winlib.sh"

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
start_railmind || exit 1  # no service runs: CPU ratio takes part

# "Name(signed id)" of an item, as its trace lines start.
head_of() {  # full id
  local name
  name=$(firmware_values "$(firmware_show)" | awk -v id="$1" '$1 == id { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }')
  echo "$name($(($1)))"
}
# One sleep: suspend, the board loses its settings, resume; TRACES holds the
# debugger output of the resume.
sleep_cycle() {
  win "$CTL_EXE" suspend
  sim scramble >/dev/null
  local mark
  mark=$(debug_lines railmind | wc -l)
  win "$CTL_EXE" resume 18
  TRACES=$(debug_lines railmind | tail -n "+$((mark + 1))")
}

sleep_cycle
check_eq "clean cycle: one Apply line per power item" 26 "$(grep -c ') Apply$' <<<"$TRACES" || true)"
check_eq "clean cycle: no mismatch, failure or skip" "" "$(grep -E 'Apply(:| failed| skipped)' <<<"$TRACES" || true)"
check_eq "clean cycle: the summaries after the Apply lines" \
  "Restore: 26 written, 0 differ, 0 failed, 0 skipped"$'\n'"CPU ratio restore: 4 positions written" \
  "$(grep -E '^(Restore|CPU ratio restore): ' <<<"$TRACES" || true)"
check_eq "clean cycle: the summaries come last" "CPU ratio restore: 4 positions written" \
  "$(grep -v 'BasicNamedPipe' <<<"$TRACES" | tail -n 1)"

# Item 32 settles on 45 whatever is written (41 was recorded).
core=$(head_of 0x0E020020)
sim fault keep 32 45 >/dev/null
sleep_cycle
check_eq "kept another value: the mismatch line right after its Apply line" \
  "$core Apply"$'\n'"$core Apply: read back 45, expected 41" "$(grep -F "$core" <<<"$TRACES" || true)"
check_eq "kept another value: written and differing" "Restore: 26 written, 1 differ, 0 failed, 0 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES" || true)"
sim clear-faults >/dev/null
sim set 32 41 >/dev/null

# The library refuses the write of item 33.
h33=$(head_of 0x0E020021)
win "$CTL_EXE" suspend
sim fault write 33 >/dev/null
sim scramble >/dev/null
mark=$(debug_lines railmind | wc -l)
win "$CTL_EXE" resume 7
TRACES=$(debug_lines railmind | tail -n "+$((mark + 1))")
check_eq "refused write: only the failure line" "$h33 Apply failed" "$(grep -F "$h33" <<<"$TRACES" || true)"
check_eq "refused write: counted as failed" "Restore: 25 written, 0 differ, 1 failed, 0 skipped" \
  "$(grep '^Restore: ' <<<"$TRACES" || true)"
sim clear-faults >/dev/null

check "close request handled" win "$CTL_EXE" close
code=0
wait_exit "$RAILMIND_PID" 30 || code=$?
check_eq "exit code after the close request" 0 "$code"
stop_watcher
check_eq "no message box during the whole run" "" "$BOXES"
finish
