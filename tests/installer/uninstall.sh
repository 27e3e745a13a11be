#!/usr/bin/env bash
# Uninstall as the list of installed programs runs it (the quiet uninstall
# command) while Railmind runs: Railmind ends through its close request, the
# exe, the Run value, the uninstall entry and the install folder go, the
# profile files stay. /REMOVEPROFILES removes the profile folder too, but
# only what Railmind wrote there: links that users put there, or in place of
# the Default folder or the profile folder, are neither followed nor taken.
# The board maker's folder and registry key stay throughout.
source "$(dirname "$0")/installerlib.sh"

install_board "$SIMDIR/ovacpi-board.json"
maker_before=$(maker_state)
start_watcher boxes
require "install" test "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)" = 0

# The installed Railmind writes the machine's profiles at its start.
start_installed_railmind || exit 1
require "profiles written" test -f "$PROFILES/Default.oc"
profiles_before=$(cd "$PROFILE_ROOT" && find . -type f -exec sha256sum {} + | sort)
cp -r "$PROFILES" "$WORK/profiles-written"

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

# Links that users planted, each to a folder of other files (one of them
# named like a profile): a link inside the profile folder beside a real
# Default, a link in place of Default, a link in place of the profile folder.
# Railmind's own files go, the other files all stay, and so does every link
# (with the folder that holds it).
others=$WORK/others
mkdir -p "$others/sub"
printf 'not ours' >"$others/Default.oc"
printf 'not ours' >"$others/RatioDefault.oc.12-1.tmp"
printf 'keep' >"$others/notes.txt"
printf 'keep' >"$others/sub/deep.txt"
others_state() { (cd "$others" && find . | sort && find . -type f -exec sha256sum {} + | sort); }
others_before=$(others_state)
ours_in() {  # folder: Railmind's profile files there, and a temporary one
  mkdir -p "$1"
  cp "$WORK/profiles-written"/* "$1/"
  printf 'interrupted' >"$1/Default.oc.4242-1.tmp"
}
for layout in "link inside" "Default a link" "profile folder a link"; do
  rm -rf "$PROFILE_ROOT"
  case $layout in
    "link inside") ours_in "$PROFILES"; ln -s "$others" "$PROFILE_ROOT/planted" ;;
    "Default a link") mkdir -p "$PROFILE_ROOT"; ln -s "$others" "$PROFILES" ;;
    "profile folder a link") ln -s "$others" "$PROFILE_ROOT" ;;
  esac
  require "install ($layout)" test "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)" = 0
  check_eq "uninstall /REMOVEPROFILES ($layout): exit code" 0 "$(uninstall_in_place_exit_code /S /REMOVEPROFILES)"
  check_eq "the other files all stay ($layout)" "$others_before" "$(others_state)"
  case $layout in
    "link inside")
      check "Railmind's profile files and Default gone ($layout)" test ! -e "$PROFILES"
      check "the link stays ($layout)" test -L "$PROFILE_ROOT/planted" ;;
    "Default a link") check "the link stays ($layout)" test -L "$PROFILES" ;;
    "profile folder a link") check "the link stays ($layout)" test -L "$PROFILE_ROOT" ;;
  esac
done

stop_watcher
check_eq "no message box during the whole run" "" "$BOXES"
finish
