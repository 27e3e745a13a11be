#!/usr/bin/env bash
# Uninstall as the list of installed programs runs it (the quiet uninstall
# command) while Railmind runs: Railmind ends through its close request, the
# exe, the Run value, the uninstall entry and the install folder go, the
# profile files stay. /REMOVEPROFILES removes the profile folder too. The
# board maker's folder and registry key stay throughout.
source "$(dirname "$0")/installerlib.sh"

install_board "$SIMDIR/ovacpi-board.json"
maker_before=$(maker_state)
start_watcher boxes
require "install" test "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)" = 0

# The installed Railmind writes the machine's profiles at its start.
start_installed_railmind || exit 1
require "profiles written" test -f "$PROFILES/Default.oc"
profiles_before=$(cd "$PROFILE_ROOT" && find . -type f -exec sha256sum {} + | sort)

quiet=$(reg_value "$UNINSTALL_KEY" QuietUninstallString)
require "quiet uninstall command recorded" test -n "$quiet"
quiet=${quiet#REG_SZ }
uninstaller=$(sed -nE 's/^"([^"]+)".*/\1/p' <<<"$quiet")
arguments=${quiet#\"$uninstaller\"}
# shellcheck disable=SC2086 # the recorded arguments, split as Windows would
check_eq "quiet uninstall exit code" 0 "$(setup_exit_code "$uninstaller" $arguments)"
# The uninstaller hands over to a copy of itself in the temporary folder.
check "install folder removed" wait_until 60 test ! -e "$INSTDIR"
code=0
wait_exit "$RAILMIND_PID" 30 || code=$?
check_eq "the running Railmind ended through the close request (exit code 0)" 0 "$code"
check_eq "Run value removed" "" "$(reg_value "$RUN_KEY" Railmind)"
check_not "uninstall entry removed" reg_key_exists "$UNINSTALL_KEY"
check_not "event source removed" reg_key_exists "$EVENT_SOURCE_KEY"
check_eq "profile files kept" "$profiles_before" \
  "$(cd "$PROFILE_ROOT" && find . -type f -exec sha256sum {} + | sort)"
check_eq "board maker's folder and registry key unchanged" "$maker_before" "$(maker_state)"

# Once more with the option that removes the profiles; waiting for the
# uninstaller in place gives its exit code.
require "second install" test "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)" = 0
check_eq "uninstall /REMOVEPROFILES exit code" 0 \
  "$(uninstall_in_place_exit_code /S /REMOVEPROFILES)"
check "profile folder removed" test ! -e "$PROFILE_ROOT"
check "Railmind.exe removed" test ! -e "$INSTALLED_EXE"
check_eq "Run value removed" "" "$(reg_value "$RUN_KEY" Railmind)"
check_not "uninstall entry removed" reg_key_exists "$UNINSTALL_KEY"
check_not "event source removed" reg_key_exists "$EVENT_SOURCE_KEY"
check_eq "board maker's folder and registry key unchanged" "$maker_before" "$(maker_state)"

stop_watcher
check_eq "no message box during the whole run" "" "$BOXES"
finish
