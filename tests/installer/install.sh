#!/usr/bin/env bash
# A silent install into a fresh prefix: the exe, railmind-ctl.exe and the uninstaller in the
# program files folder, the Run value, the uninstall entry and the event source in the
# installer's registry view, exit code 0, no Railmind started with /NOSTART,
# and the board maker's folder and registry key left alone. The install
# folder's permissions are setup's own whatever folder /D= names, and a
# folder that is a link is refused.
source "$(dirname "$0")/installerlib.sh"

install_board "$SIMDIR/ovacpi-board.json"
maker_before=$(maker_state)

check_eq "silent install exit code" 0 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
check_eq "Railmind.exe is the build's" "$(file_sum "$BUILT_EXE")" "$(file_sum "$INSTALLED_EXE")"
check "uninstaller beside the exe" test -f "$INSTDIR/Uninstall.exe"
check_eq "files in the install folder" "Railmind.exe Uninstall.exe railmind-ctl.exe" "$(LC_ALL=C ls "$INSTDIR" | paste -sd' ')"
check_eq "railmind-ctl.exe is the build's" "$(file_sum "$CTL_EXE")" "$(file_sum "$INSTDIR/railmind-ctl.exe")"
# It runs from there: with /NOSTART no Railmind answers (exit code 3).
check_eq "the installed railmind-ctl.exe runs" 3 "$(win "$INSTDIR/railmind-ctl.exe" --wait 2000 status >/dev/null 2>&1; echo $?)"

check_eq "Run value: the quoted path of the exe" "REG_SZ \"$INSTDIR_WIN\\Railmind.exe\"" \
  "$(reg_value "$RUN_KEY" Railmind)"
size_kb=$(( ($(stat -c %s "$INSTALLED_EXE") + $(stat -c %s "$INSTDIR/Uninstall.exe") +
             $(stat -c %s "$INSTDIR/railmind-ctl.exe")) / 1024 ))
expected=$(printf '%s\n' \
  "DisplayName=REG_SZ Railmind" \
  "DisplayVersion=REG_SZ $RAILMIND_VERSION" \
  "Publisher=REG_SZ Railmind developers" \
  "InstallLocation=REG_SZ $INSTDIR_WIN" \
  "UninstallString=REG_SZ \"$INSTDIR_WIN\\Uninstall.exe\"" \
  "QuietUninstallString=REG_SZ \"$INSTDIR_WIN\\Uninstall.exe\" /S" \
  "EstimatedSize=REG_DWORD $(printf '0x%x' "$size_kb")")
actual=$(for name in DisplayName DisplayVersion Publisher InstallLocation UninstallString QuietUninstallString \
                     EstimatedSize; do
  echo "$name=$(reg_value "$UNINSTALL_KEY" "$name")"
done)
check_eq "uninstall entry" "$expected" "$actual"
check_eq "event source: the installed exe as message file, error, warning and information" \
  "EventMessageFile=REG_EXPAND_SZ $INSTDIR_WIN\Railmind.exe"$'\n'"TypesSupported=REG_DWORD 0x7" \
  "$(for name in EventMessageFile TypesSupported; do echo "$name=$(reg_value "$EVENT_SOURCE_KEY" "$name")"; done)"
# One registry view throughout: nothing in the other one.
if [ -n "$OTHER_VIEW" ]; then
  check_eq "no Run value in the other registry view" "" "$(reg_value "$RUN_KEY" Railmind "$OTHER_VIEW")"
  check_not "no uninstall entry in the other registry view" reg_key_exists "$UNINSTALL_KEY" "$OTHER_VIEW"
fi

check_not "/NOSTART: no Railmind started" railmind_window
check_eq "board maker's folder and registry key unchanged" "$maker_before" "$(maker_state)"

# The new exe cannot be written (a folder holds its temporary name): setup
# stops with exit code 4 and the installed files stay as they were.
printf 'earlier build' >>"$INSTALLED_EXE"
mkdir "$INSTDIR/Railmind.exe.new"
before_files=$(cd "$INSTDIR" && find . -type f -exec sha256sum {} + | sort)
check_eq "setup that cannot write the new exe: exit code" 4 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
check_eq "installed files unchanged" "$before_files" "$(cd "$INSTDIR" && find . -type f -exec sha256sum {} + | sort)"
rmdir "$INSTDIR/Railmind.exe.new"

# /D= a folder that every account may change (a new folder at the root of a
# drive), with a file someone put there under the exe's temporary name:
# setup gives the folder and its files permissions of its own (exit code 2
# when it cannot) and writes its files anew. Wine keeps no security
# descriptor of a file (it maps a DACL onto Unix mode bits only roughly), so
# what is checked here is that the calls succeed and the planted file is gone.
open_dir=$WINEPREFIX/drive_c/OpenTools/Railmind
mkdir -p "$open_dir"
printf 'planted' >"$open_dir/Railmind.exe.new"
chmod 0777 "$WINEPREFIX/drive_c/OpenTools" "$open_dir"
chmod 0666 "$open_dir/Railmind.exe.new"
check_eq "install into a folder everyone may change: exit code" 0 \
  "$(setup_exit_code "$SETUP_WIN" /S /NOSTART '/D=C:\OpenTools\Railmind')"
check_eq "Railmind.exe there is the build's" "$(file_sum "$BUILT_EXE")" "$(file_sum "$open_dir/Railmind.exe")"
check_eq "files there" "Railmind.exe Uninstall.exe railmind-ctl.exe" "$(LC_ALL=C ls "$open_dir" | paste -sd' ')"

# /D= a folder that is a link (a user made it before setup ran) to a folder
# of other files: setup refuses with exit code 2 and neither writes there nor
# changes that folder's permissions.
target=$WORK/system-folder
mkdir -p "$target"
printf 'system file' >"$target/kernel.dll"
chmod 0777 "$target"
ln -s "$target" "$WINEPREFIX/drive_c/LinkedTools"
target_before=$(cd "$target" && stat -c '%a %n' . * && sha256sum -- *)
check_eq "install into a folder that is a link: exit code" 2 \
  "$(setup_exit_code "$SETUP_WIN" /S /NOSTART '/D=C:\LinkedTools')"
check_eq "the link's target unchanged (files and permissions)" "$target_before" \
  "$(cd "$target" && stat -c '%a %n' . * && sha256sum -- *)"
finish
