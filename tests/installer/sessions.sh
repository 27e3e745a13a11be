#!/usr/bin/env bash
# A Railmind of another logon session: it runs in a window station of its
# own, out of reach of the close request, and keeps its exe in use. Setup
# moves that exe aside (a running image can be renamed), puts the new one in
# place and leaves the old one to be removed at the next restart: exit code
# 3010. The uninstaller does the same with the installed exe. After the
# other session has ended, a restart removes what was left.
source "$(dirname "$0")/installerlib.sh"

install_board "$SIMDIR/ovacpi-board.json"
require "first install" test "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)" = 0
printf 'earlier build' >>"$INSTALLED_EXE"
earlier=$(file_sum "$INSTALLED_EXE")

remove_profiles
start_other_session other-session-1 "\"$INSTDIR_WIN\\Railmind.exe\""
require "the other session's Railmind runs" wait_until 60 test -f "$PROFILES/Default.oc"
require "out of reach of the close request" no_railmind_window

check_eq "upgrade while another session runs Railmind: exit code" 3010 "$(setup_full_exit_code /S /NOSTART)"
check "the other session's Railmind still runs" kill -0 "$OTHER_PID"
check_eq "the new exe in place" "$(file_sum "$BUILT_EXE")" "$(file_sum "$INSTALLED_EXE")"
check_eq "the old exe moved aside" "$earlier" "$(file_sum "$INSTDIR/Railmind.exe.1.old")"
check "the old exe goes at the next restart" eval 'pending_renames | grep -qiF "Railmind\\Railmind.exe.1.old"'
check_eq "no temporary file left" "" "$(cd "$INSTDIR" && ls -- *.new 2>/dev/null || true)"
check_eq "Run value" "REG_SZ \"$INSTDIR_WIN\\Railmind.exe\"" "$(reg_value "$RUN_KEY" Railmind)"

# Another upgrade before the restart: the first old exe is still in use, so
# this one takes the next name.
check_eq "second upgrade, the old exe still in use: exit code" 0 "$(setup_full_exit_code /S /NOSTART)"
check "the first old exe still there" test -f "$INSTDIR/Railmind.exe.1.old"
stop_other_session

# The uninstaller while another session runs the installed exe.
remove_profiles
start_other_session other-session-2 "\"$INSTDIR_WIN\\Railmind.exe\""
require "the other session's new Railmind runs" wait_until 60 test -f "$PROFILES/Default.oc"
check_eq "uninstall while another session runs Railmind: exit code" 3010 "$(uninstall_in_place_exit_code /S)"
check "Railmind.exe gone from its name" test ! -e "$INSTALLED_EXE"
check "the running exe moved aside" test -f "$INSTDIR/Railmind.exe.1.old"
check "it goes at the next restart" eval 'pending_renames | grep -qiF "Railmind\\Railmind.exe.1.old"'
check_eq "Run value removed" "" "$(reg_value "$RUN_KEY" Railmind)"
check_not "uninstall entry removed" reg_key_exists "$UNINSTALL_KEY"
stop_other_session

# Once the other session has ended, the restart removes what was left.
win wineboot -r >/dev/null 2>&1 || true
check_eq "after the restart: nothing left of Railmind's exes" "" \
  "$(cd "$INSTDIR" 2>/dev/null && ls -- Railmind.exe* 2>/dev/null || true)"
finish
