#!/usr/bin/env bash
# The setup option /SETTLE=N: 1 to 300 writes SettleSeconds as a REG_DWORD
# under HKLM\Software\Railmind in the installer's registry view, an upgrade
# without the option keeps it, /SETTLE=0 removes it, anything else stops setup
# before it changes anything (exit code 2), as does a command line that names
# SETTLE= other than as one unquoted argument of its own, given once; the
# uninstaller removes the key.
source "$(dirname "$0")/installerlib.sh"

RAILMIND_KEY='HKLM\Software\Railmind'
settle() { reg_value "$RAILMIND_KEY" SettleSeconds; }

install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes

for bad in abc 301 05 -1 ""; do
  check_eq "/SETTLE=$bad: refused with exit code 2" 2 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/SETTLE=$bad")"
done
# Command lines, exactly as setup gets them (through a command file), that
# name SETTLE= other than as one argument of its own: each is refused.
malformed=(
  '/S /NOSTART "/SETTLE=30 "'
  '/S /NOSTART "/SETTLE=3 0"'
  '/S /NOSTART "/SETTLE=30"'
  '/S /NOSTART \"/SETTLE=30\"'
  '/S /NOSTART /SETTLE=3\"0'
  '/S /NOSTART /X=/SETTLE=9'
  '/S /NOSTART /X="/SETTLE=9"'
  '/S /NOSTART "/X /SETTLE=9"'
  '/S /NOSTART "/X /SETTLE=9 /Y"'
  '/S /NOSTART /SETTLE=5 /SETTLE=400'
  '/S /NOSTART /SETTLE=5 /settle=5'
  '/S /NOSTART SETTLE=5'
  '/S /NOSTART //SETTLE=5'
  '/S /NOSTART /SETTLE=5/NOSTART'
)
refuse_malformed() {  # the setting expected to stay
  local line
  for line in "${malformed[@]}"; do
    check_eq "$line: refused with exit code 2" 2 "$(setup_full_exit_code "$line")"
    check_eq "$line: the setting unchanged" "$1" "$(settle)"
  done
}
refuse_malformed ""
check "refused: nothing installed" test ! -e "$INSTALLED_EXE"
check_not "refused: no key written" reg_key_exists "$RAILMIND_KEY"

check_eq "/SETTLE=30: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /SETTLE=30)"
check_eq "/SETTLE=30: a REG_DWORD of 30" "REG_DWORD 0x1e" "$(settle)"
if [ -n "$OTHER_VIEW" ]; then
  check_not "/SETTLE=30: nothing in the other registry view" reg_key_exists "$RAILMIND_KEY" "$OTHER_VIEW"
fi
refuse_malformed "REG_DWORD 0x1e"
check "refused over an install: Railmind stays installed" test -e "$INSTALLED_EXE"
check_eq "an upgrade without the option: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
check_eq "an upgrade without the option keeps the setting" "REG_DWORD 0x1e" "$(settle)"
check_eq "/SETTLE=300: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /SETTLE=300)"
check_eq "/SETTLE=300: the upper bound is taken" "REG_DWORD 0x12c" "$(settle)"
check_eq "/SETTLE=0: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /SETTLE=0)"
check_not "/SETTLE=0: the value and its empty key are removed" reg_key_exists "$RAILMIND_KEY"

check_eq "/SETTLE=7 first on the command line: exit code" 0 "$(setup_full_exit_code /SETTLE=7 /S /NOSTART)"
check_eq "/SETTLE=7 first on the command line" "REG_DWORD 0x7" "$(settle)"
check_eq "/settle=6 in lower case: exit code" 0 "$(setup_full_exit_code /S /settle=6 /NOSTART)"
check_eq "/settle=6 in lower case" "REG_DWORD 0x6" "$(settle)"
# A tab separates arguments as a space does.
check_eq "/SETTLE=9 after a tab: exit code" 0 "$(setup_full_exit_code $'/S /NOSTART\t/SETTLE=9')"
check_eq "/SETTLE=9 after a tab" "REG_DWORD 0x9" "$(settle)"
check_eq "/SETTLE=8 before a tab: exit code" 0 "$(setup_full_exit_code $'/S /SETTLE=8\t/NOSTART')"
check_eq "/SETTLE=8 before a tab" "REG_DWORD 0x8" "$(settle)"
check_eq "/SETTLE=5: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART /SETTLE=5)"
check_eq "/SETTLE=5" "REG_DWORD 0x5" "$(settle)"
check_eq "uninstall: exit code" 0 "$(uninstall_in_place_exit_code /S)"
check_not "uninstall: the key is removed" reg_key_exists "$RAILMIND_KEY"

stop_watcher
check_eq "no message box (silent)" "" "$BOXES"
finish
