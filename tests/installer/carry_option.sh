#!/usr/bin/env bash
# The setup option /CARRY=1: writes CarryUnannouncedSleep = 1 (REG_DWORD) under
# HKLM\Software\Railmind in the installer's registry view; 0 removes the value
# and leaves another setting in the key; an upgrade without the option keeps
# it; any other value, or the option quoted, glued or given twice, stops setup
# before it changes anything (exit code 2).
source "$(dirname "$0")/installerlib.sh"

KEY='HKLM\Software\Railmind'
carry() { reg_value "$KEY" CarryUnannouncedSleep; }
exit_of() { setup_exit_code "$SETUP_WIN" /S /NOSTART "$@"; }

install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

refused=""
for bad in 2 on 01 -1 ""; do refused+="/CARRY=$bad:$(exit_of "/CARRY=$bad") "; done
check_eq "other values are refused with exit code 2" "/CARRY=2:2 /CARRY=on:2 /CARRY=01:2 /CARRY=-1:2 /CARRY=:2 " "$refused"
# Command lines, exactly as setup gets them, that name CARRY= other than as
# one unquoted argument of its own, given once (the same scan as /SETTLE=).
for line in '/S /NOSTART "/CARRY=1"' '/S /NOSTART /CARRY=1 /CARRY=0' '/S /NOSTART /X=/CARRY=1' \
            '/S /NOSTART /CARRY=1/NOSTART'; do
  check_eq "$line: refused with exit code 2" 2 "$(setup_full_exit_code "$line")"
done
check "refused: nothing installed" test ! -e "$INSTALLED_EXE"
check_not "refused: no key written" reg_key_exists "$KEY"

check_eq "/CARRY=1 with /SETTLE=10: exit code" 0 "$(exit_of /CARRY=1 /SETTLE=10)"
check_eq "/CARRY=1: a REG_DWORD of 1" "REG_DWORD 0x1" "$(carry)"
if [ -n "$OTHER_VIEW" ]; then
  check_not "/CARRY=1: nothing in the other registry view" reg_key_exists "$KEY" "$OTHER_VIEW"
fi
check_eq "an upgrade without the option: exit code" 0 "$(exit_of)"
check_eq "an upgrade without the option keeps it" "REG_DWORD 0x1" "$(carry)"
check_eq "/CARRY=0: exit code" 0 "$(exit_of /CARRY=0)"
check_eq "/CARRY=0: the value is removed" "" "$(carry)"
check_eq "/CARRY=0: the other setting stays" "REG_DWORD 0xa" "$(reg_value "$KEY" SettleSeconds)"
check_eq "/CARRY=1 again: exit code" 0 "$(exit_of /CARRY=1)"
check_eq "uninstall: exit code" 0 "$(uninstall_in_place_exit_code /S)"
check_not "uninstall: the key is removed" reg_key_exists "$KEY"

stop_watcher
check_eq "no message box (silent)" "" "$BOXES"
finish
