#!/usr/bin/env bash
# Group Policy's values win (Railmind.exe as built, against the registry
# that setup wrote): with setup's /SETTLE=10 under HKLM\Software\Railmind
# and a policy SettleSeconds = 20 under HKLM\Software\Policies\Railmind (the
# same registry view), the installed Railmind takes the policy's 20 and says
# so in its status; an invalid policy value turns the check off, however
# valid the setting; a removed policy gives the setting back. Setup writes
# nothing under the policy key, and the uninstaller leaves it as it is.
source "$(dirname "$0")/installerlib.sh"

POLICY_KEY='HKLM\Software\Policies\Railmind'
settle_status() {  # the status line of SettleSeconds, as railmind-ctl.exe shows it
  win "$CTL_EXE" status 2>/dev/null | tr -d '\r' | sed -n 's/^  \(SettleSeconds = .*\)$/\1/p'
}
SETTLE_LINE=
run_once() {  # log name: starts the installed Railmind, notes its settle line in SETTLE_LINE, closes it
  SETTLE_LINE=
  check "$1: no other Railmind runs" no_railmind_window
  # The program as built reads the same registry as the installed one; the
  # Run value setup wrote must not start another.
  start_railmind "$1" || return 1
  # The window answers during the start already (under a box, say); the
  # settings are in the status once the start has finished.
  wait_until 60 test -n "$(settle_status)" || win "$CTL_EXE" status >"$WORK/$1.status" 2>&1 || true
  SETTLE_LINE=$(settle_status)
  win "$CTL_EXE" close >/dev/null 2>&1 || true
  wait_exit "$RAILMIND_PID" 30 >/dev/null 2>&1 || fail "$1: Railmind did not end on the close request"
}

install_board "$SIMDIR/ovacpi-board.json"
# The board maker's key in this build's own registry view too, where the
# program of this build looks for it.
win reg add "$REGKEY" /v AppSetup /t REG_SZ /d "$INSTALL_WIN" /f "$REG_VIEW" >/dev/null
start_watcher boxes "" 600  # a box left open would hold the start up
check_eq "/SETTLE=10: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /SETTLE=10)"
check_not "setup writes no policy" reg_key_exists "$POLICY_KEY"
run_once setting
check_eq "no policy: the setting" "SettleSeconds = 10 (setting)" "$SETTLE_LINE"

win reg add "$POLICY_KEY" /v SettleSeconds /t REG_DWORD /d 20 /f "$REG_VIEW" >/dev/null
run_once policy
check_eq "a policy value beats the setting" "SettleSeconds = 20 (policy)" "$SETTLE_LINE"
check "the trace says the policy set it" grep -q "Settle: the settle check runs 20 s after each resume (set by policy)" \
  <(traces policy)

win reg add "$POLICY_KEY" /v SettleSeconds /t REG_DWORD /d 301 /f "$REG_VIEW" >/dev/null
run_once invalid
check_eq "an invalid policy value: off, not the setting" "SettleSeconds = 0 (policy)" "$SETTLE_LINE"
check "the trace names the policy" grep -q \
  "Settle: the policy SettleSeconds 301 is outside 1 to 300, the settle check is off" <(traces invalid)

win reg add "$POLICY_KEY" /v SettleSeconds /t REG_DWORD /d 20 /f "$REG_VIEW" >/dev/null
check_eq "an upgrade with /SETTLE=30: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /SETTLE=30)"
check_eq "the upgrade leaves the policy as it is" "REG_DWORD 0x14" "$(reg_value "$POLICY_KEY" SettleSeconds)"

win reg delete "$POLICY_KEY" /v SettleSeconds /f "$REG_VIEW" >/dev/null
run_once removed
check_eq "the policy removed: the setting again" "SettleSeconds = 30 (setting)" "$SETTLE_LINE"

win reg add "$POLICY_KEY" /v SettleSeconds /t REG_DWORD /d 20 /f "$REG_VIEW" >/dev/null
check_eq "uninstall: exit code" 0 "$(uninstall_in_place_exit_code /S)"
check_not "uninstall: Railmind's own key is removed" reg_key_exists 'HKLM\Software\Railmind'
check_eq "uninstall: the policy stays" "REG_DWORD 0x14" "$(reg_value "$POLICY_KEY" SettleSeconds)"
stop_watcher
check_eq "no message box" "" "$BOXES"
finish
