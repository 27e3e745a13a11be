#!/usr/bin/env bash
# The setup options that write Railmind's own settings as REG_DWORDs under
# HKLM\Software\Railmind in the installer's registry view: /SETTLE=N (1 to
# 300, SettleSeconds) and /NOTIFY=1 (Notify). Each: a good value is written
# as a REG_DWORD, an upgrade without the option keeps it, 0 removes it (and
# the key once empty, never the other setting), anything else stops setup
# before it changes anything (exit code 2), and the uninstaller removes the key.
source "$(dirname "$0")/installerlib.sh"

RAILMIND_KEY='HKLM\Software\Railmind'

install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

# option, value name, refused values, good values and what each is written as
# ("N=REG_DWORD 0xH"), the other option with a good value.
check_option() {
  local option=$1 name=$2 bad=$3 good=$4 other=$5
  value() { reg_value "$RAILMIND_KEY" "$name"; }
  for b in $bad ""; do
    check_eq "/$option=$b: refused with exit code 2" 2 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/$option=$b")"
  done
  check "$option refused: nothing installed" test ! -e "$INSTALLED_EXE"
  check_not "$option refused: no key written" reg_key_exists "$RAILMIND_KEY"

  local first=""
  for pair in $good; do
    local n=${pair%%=*} written=${pair#*=}
    check_eq "/$option=$n: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/$option=$n")"
    check_eq "/$option=$n: a REG_DWORD" "${written/_/ }" "$(value)"
    [ -n "$first" ] || first=$written
  done
  if [ -n "$OTHER_VIEW" ]; then
    check_not "/$option: nothing in the other registry view" reg_key_exists "$RAILMIND_KEY" "$OTHER_VIEW"
  fi
  local last=${good##*=}
  check_eq "$option: an upgrade without the option: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
  check_eq "$option: an upgrade without the option keeps the setting" "${last/_/ }" "$(value)"
  check_eq "/$option=0: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/$option=0")"
  check_not "/$option=0: the value and its empty key are removed" reg_key_exists "$RAILMIND_KEY"

  # With the other setting there, 0 removes this one only.
  check_eq "/$option=${good%%=*} /$other: exit code" 0 \
    "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/$option=${good%%=*}" "/$other")"
  check_eq "/$option=0 with the other setting there: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/$option=0")"
  check_eq "/$option=0 with the other setting there: this one is removed" "" "$(value)"
  check "/$option=0 with the other setting there: the key stays" reg_key_exists "$RAILMIND_KEY"

  check_eq "$option: uninstall: exit code" 0 "$(uninstall_in_place_exit_code /S)"
  check_not "$option: uninstall: the key is removed" reg_key_exists "$RAILMIND_KEY"
}

check_option SETTLE SettleSeconds "abc 301 05 -1" "30=REG_DWORD_0x1e 300=REG_DWORD_0x12c 5=REG_DWORD_0x5" NOTIFY=1
check_option NOTIFY Notify "yes 2 01 -1" "1=REG_DWORD_0x1" SETTLE=30

stop_watcher
check_eq "no message box (silent)" "" "$BOXES"
finish
