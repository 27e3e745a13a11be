#!/usr/bin/env bash
# Setup over an installed, running Railmind: the running program ends through
# its close request (exit code 0, not killed), the new exe takes its place and
# the new one is started as the user of the desktop shell. Setup without a
# desktop shell, or outside an interactive window station, starts no
# Railmind. A window of Railmind's class and caption that ignores the close
# request makes setup and uninstaller give up with exit code 3 and leave
# every file and registry value as it was; while they wait for it, the
# install folder, the folder above it and the profile folders cannot be
# renamed. When the new exe cannot be put in place, the earlier one is back
# (exit code 4).
source "$(dirname "$0")/installerlib.sh"

install_board "$SIMDIR/ovacpi-board.json"
start_watcher boxes
# A Railmind.exe of another Wine prefix on the same machine (another
# scenario's, a user's own) runs throughout: it is not this prefix's and
# counts for none of the checks below. It ends with this shell at the
# latest, and holds none of its output.
(WINEPREFIX=$WORK/other-prefix exec -a 'C:\Program Files\Railmind\Railmind.exe' tail --pid=$$ -f /dev/null \
  </dev/null >/dev/null 2>&1) &
PIDS+=($!)
require "first install" test "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)" = 0

# Mark the installed exe (bytes after the image do not change the program),
# so that the upgrade's copy can be told from it.
printf 'earlier build' >>"$INSTALLED_EXE"
start_installed_railmind railmind-old || exit 1
check "the running Railmind is seen among this prefix's processes" installed_railmind_runs
start_shell || exit 1

check_eq "upgrade over a running Railmind: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S)"
code=0
wait_exit "$RAILMIND_PID" 30 || code=$?
check_eq "the running Railmind ended through the close request (exit code 0)" 0 "$code"
check_eq "Railmind.exe replaced by the build's" "$(file_sum "$BUILT_EXE")" "$(file_sum "$INSTALLED_EXE")"
check "no temporary file left" test ! -e "$INSTDIR/Railmind.exe.new"
check_eq "uninstall entry still carries the version" "REG_SZ $RAILMIND_VERSION" \
  "$(reg_value "$UNINSTALL_KEY" DisplayVersion)"
# Without /NOSTART setup starts the new Railmind (with the shell's token).
check "setup started the new Railmind" wait_until 60 win "$CTL_EXE" --wait 5000 status
check "the new Railmind closes on request" win "$CTL_EXE" close
check "no Railmind window left" wait_until 30 no_railmind_window
check "no Railmind process left" wait_until 30 eval '! installed_railmind_runs'

# Without a desktop shell there is no signed-in user to start it as; outside
# an interactive window station (a service, a deployment tool) it is not
# started either. Setup itself succeeds; Railmind starts at the next logon.
stop_shell
check_eq "setup without a desktop shell: exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S)"
check_not "without a desktop shell: no Railmind started" installed_railmind_runs
start_shell || exit 1
check_eq "setup outside an interactive window station: exit code" 0 \
  "$(other_session_exit_code service-station "\"$SETUP_WIN\" /S")"
check_not "outside an interactive window station: no Railmind started" installed_railmind_runs
stop_shell

# The new exe cannot be put in place (another program holds its temporary
# file without sharing delete access, after setup wrote it): the earlier exe
# is back under its name and setup stops with exit code 4.
printf 'earlier build' >>"$INSTALLED_EXE"
earlier=$(file_sum "$INSTALLED_EXE")
start_hold "$INSTDIR_WIN\\Railmind.exe.new" || exit 1
check_eq "setup whose new exe cannot be renamed into place: exit code" 4 \
  "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
check_eq "the new exe had been written" "$(file_sum "$BUILT_EXE")" "$(file_sum "$INSTDIR/Railmind.exe.new")"
check_eq "the earlier exe is back in place" "$earlier" "$(file_sum "$INSTALLED_EXE")"
check_eq "nothing left aside" "" "$(cd "$INSTDIR" && ls -- *.old 2>/dev/null || true)"
stop_hold

# A Railmind that does not close: nothing may be replaced.
printf 'earlier build' >>"$INSTALLED_EXE"
before_files=$(cd "$INSTDIR" && sha256sum -- * | sort)
before_registry=$(reg_dump "$UNINSTALL_KEY"; reg_value "$RUN_KEY" Railmind)
# Setup holds the folders of the install path from before it asks Railmind to
# close, and the uninstaller the profile folders: while it waits, no other
# program can rename any of them (and put a link in its place).
start_stand_in || exit 1
start_background "\"$SETUP_WIN\" /S"
require "setup asked the stand-in to close" wait_until 60 grep -q "close request" "$WORK/stand-in.out"
for folder in "$INSTDIR_WIN" "${INSTDIR_WIN%\\*}"; do
  check_eq "while setup waits, renaming $folder fails (sharing violation)" "error 32" \
    "$(move_path "$folder" "$folder-moved")"
done
wait_background
check_eq "setup while a Railmind ignores the close request: exit code" 3 "$BACKGROUND_CODE"
check "the stand-in was not ended" kill -0 "$STANDIN_PID"
check_eq "install folder unchanged" "$before_files" "$(cd "$INSTDIR" && sha256sum -- * | sort)"
check_eq "registry unchanged" "$before_registry" "$(reg_dump "$UNINSTALL_KEY"; reg_value "$RUN_KEY" Railmind)"
# Once setup has ended, the same rename works.
check_eq "after setup, the install folder can be renamed" "moved" \
  "$(move_path "$INSTDIR_WIN" "$INSTDIR_WIN-moved")"
require "the install folder back in place" test "$(move_path "$INSTDIR_WIN-moved" "$INSTDIR_WIN")" = moved

profiles_before=$(cd "$PROFILE_ROOT" && find . -type f -exec sha256sum {} + | sort)
require "profiles there" test -n "$profiles_before"
profile_root_win='C:\ProgramData\ORVEL Voltwise Profiles'
: >"$WORK/stand-in.out"
start_background "\"$INSTDIR_WIN\\Uninstall.exe\" /S /REMOVEPROFILES _?=$INSTDIR_WIN"
require "the uninstaller asked the stand-in to close" wait_until 60 grep -q "close request" "$WORK/stand-in.out"
for folder in "$profile_root_win\\Default" "$profile_root_win"; do
  check_eq "while the uninstaller waits, renaming $folder fails (sharing violation)" "error 32" \
    "$(move_path "$folder" "$folder-moved")"
done
wait_background
check_eq "uninstall while a Railmind ignores the close request: exit code" 3 "$BACKGROUND_CODE"
check_eq "install folder unchanged after the failed uninstall" "$before_files" \
  "$(cd "$INSTDIR" && sha256sum -- * | sort)"
check_eq "registry unchanged after the failed uninstall" "$before_registry" \
  "$(reg_dump "$UNINSTALL_KEY"; reg_value "$RUN_KEY" Railmind)"
check_eq "profiles unchanged after the failed uninstall" "$profiles_before" \
  "$(cd "$PROFILE_ROOT" && find . -type f -exec sha256sum {} + | sort)"
check_eq "after the uninstaller, the profile folder can be renamed" "moved" \
  "$(move_path "$profile_root_win" "$profile_root_win-moved")"
require "the profile folder back in place" test "$(move_path "$profile_root_win-moved" "$profile_root_win")" = moved
stop_stand_in

stop_watcher
check_eq "no message box during the whole run" "" "$BOXES"
finish
