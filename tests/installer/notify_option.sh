#!/usr/bin/env bash
# The setup option /NOTIFY=: 1 writes Notify = 1 as a REG_DWORD under
# HKLM\Software\Railmind in the installer's registry view, an upgrade without
# the option keeps it, /NOTIFY=0 removes it, anything else stops setup before
# it changes anything (exit code 2), and the uninstaller removes the key.
# /NOTIFY=0 leaves the other settings in the key.
source "$(dirname "$0")/installerlib.sh"

RAILMIND_KEY='HKLM\Software\Railmind'
notify() { reg_value "$RAILMIND_KEY" Notify; }

install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

for bad in yes 2 01 -1 ""; do
  check_eq "/NOTIFY=$bad: refused with exit code 2" 2 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/NOTIFY=$bad")"
done
# Command lines, exactly as setup gets them, that name NOTIFY= other than as
# one unquoted argument of its own, given once (the same scan as /SETTLE=).
for line in '/S /NOSTART "/NOTIFY=1"' '/S /NOSTART /NOTIFY=1 /NOTIFY=0' '/S /NOSTART /X=/NOTIFY=1' \
            '/S /NOSTART /NOTIFY=1/NOSTART'; do
  check_eq "$line: refused with exit code 2" 2 "$(setup_full_exit_code "$line")"
done
check "refused: nothing installed" test ! -e "$INSTALLED_EXE"
check_not "refused: no key written" reg_key_exists "$RAILMIND_KEY"

check_eq "/NOTIFY=1: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /NOTIFY=1)"
check_eq "/NOTIFY=1: a REG_DWORD of 1" "REG_DWORD 0x1" "$(notify)"
if [ -n "$OTHER_VIEW" ]; then
  check_not "/NOTIFY=1: nothing in the other registry view" reg_key_exists "$RAILMIND_KEY" "$OTHER_VIEW"
fi
check_eq "an upgrade without the option: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
check_eq "an upgrade without the option keeps the setting" "REG_DWORD 0x1" "$(notify)"
check_eq "/NOTIFY=0: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /NOTIFY=0)"
check_not "/NOTIFY=0: the value and its empty key are removed" reg_key_exists "$RAILMIND_KEY"

# /NOTIFY=0 takes its own value away and leaves the other settings.
check_eq "/NOTIFY=1 with /SETTLE=9 and /CARRY=1: exit code" 0 \
  "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /NOTIFY=1 /SETTLE=9 /CARRY=1)"
check_eq "/NOTIFY=0 beside other settings: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /NOTIFY=0)"
check_eq "/NOTIFY=0: its value is removed" "" "$(notify)"
check_eq "/NOTIFY=0: SettleSeconds stays" "REG_DWORD 0x9" "$(reg_value "$RAILMIND_KEY" SettleSeconds)"
check_eq "/NOTIFY=0: CarryUnannouncedSleep stays" "REG_DWORD 0x1" "$(reg_value "$RAILMIND_KEY" CarryUnannouncedSleep)"

check_eq "/NOTIFY=1 again: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /NOTIFY=1)"
check_eq "uninstall: exit code" 0 "$(uninstall_in_place_exit_code /S)"
check_not "uninstall: the key is removed" reg_key_exists "$RAILMIND_KEY"

stop_watcher
check_eq "no message box (silent)" "" "$BOXES"
finish
