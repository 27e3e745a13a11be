#!/usr/bin/env bash
# A silent install into a fresh prefix: the exe, railmind-ctl.exe and the uninstaller in the
# program files folder, the Run value, the uninstall entry and the event source in the
# installer's registry view, exit code 0, no Railmind started with /NOSTART,
# and the board maker's folder and registry key left alone. /D= takes a new
# folder or Railmind's own earlier install, made with setup's permissions,
# and refuses (exit code 2, with a message) a folder that others could
# replace: a folder above it that everyone may change, a link anywhere on the
# path, a folder holding other files, a path that is not a full path.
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

# A folder where setup writes its temporary exe is nothing setup wrote: setup
# refuses the install folder with exit code 2 and the installed files stay as
# they were.
printf 'earlier build' >>"$INSTALLED_EXE"
mkdir "$INSTDIR/Railmind.exe.new"
before_files=$(cd "$INSTDIR" && find . -type f -exec sha256sum {} + | sort)
check_eq "setup over a folder in the install folder: exit code" 2 "$(setup_exit_code "$SETUP_WIN" /S /NOSTART)"
check_eq "installed files unchanged" "$before_files" "$(cd "$INSTDIR" && find . -type f -exec sha256sum {} + | sort)"
rmdir "$INSTDIR/Railmind.exe.new"

# /D= folders, one row each: how the folder is laid out beforehand, the exit
# code, and for a refusal the words its message must hold (the message box of
# an interactive run; the silent run gives the same exit code). Wine keeps
# no security descriptor of a file: it reports every file's owner as its one
# account (which also owns the Windows folder, so setup trusts it) and maps
# Unix mode bits to entries, 0777 to Everyone with delete rights. So a folder
# that another account owns cannot be shown here; a folder that everyone may
# change, links, foreign files and malformed paths can.
drive=$WINEPREFIX/drive_c
mkdir -p "$drive/Tools" "$WORK/elsewhere"
printf 'system file' >"$WORK/elsewhere/kernel.dll"
chmod 0777 "$WORK/elsewhere"
layout() {  # row name
  case $1 in
    open-parent)  # a folder everyone may change, with our exe's temporary name planted
      mkdir -p "$drive/OpenTools/Railmind"; chmod 0777 "$drive/OpenTools"
      printf 'planted' >"$drive/OpenTools/Railmind/Railmind.exe.new" ;;
    foreign-file) mkdir -p "$drive/Tools/Other"; printf 'planted' >"$drive/Tools/Other/version.dll" ;;
    earlier)      # Railmind's own names only: an earlier install
      mkdir -p "$drive/Tools/Earlier"
      for f in Railmind.exe Uninstall.exe Railmind.exe.new Railmind.exe.3.old; do
        printf 'earlier' >"$drive/Tools/Earlier/$f"
      done ;;
    link)         ln -s "$WORK/elsewhere" "$drive/LinkedTools" ;;
    link-parent)  ln -s "$WORK/elsewhere" "$drive/LinkedParent" ;;
    new|dots) ;;
  esac
}
# row | /D= | exit code | message words (refusals) | folder of the result
rows=(
  'open-parent|C:\OpenTools\Railmind|2|can rename or remove C:\OpenTools|'
  'foreign-file|C:\Tools\Other|2|already holds version.dll, which is not Railmind|'
  'link|C:\LinkedTools|2|is a link or junction|'
  'link-parent|C:\LinkedParent\Railmind|2|C:\LinkedParent, on the install folder|'
  'dots|C:\Tools\..\Railmind|2|is not a full path on a drive|'
  'earlier|C:\Tools\Earlier|0||Tools/Earlier'
  'new|C:\Tools\New\Deep\Railmind|0||Tools/New/Deep/Railmind'
)
elsewhere_state() { (cd "$WORK/elsewhere" && stat -c '%a %n' . * && sha256sum -- *); }
elsewhere_before=$(elsewhere_state)
for row in "${rows[@]}"; do
  IFS='|' read -r name dir code words result <<<"$row"
  layout "$name"
  before=$(cd "$drive" && find . -path ./windows -prune -o -path ./users -prune -o -path './Program Files*' -prune \
             -o -path ./ProgramData -prune -o -print | sort)
  check_eq "/D=$dir ($name): silent exit code" "$code" "$(setup_exit_code "$SETUP_WIN" /S /NOSTART "/D=$dir")"
  if [ "$code" = 0 ]; then
    check_eq "/D=$dir ($name): Railmind.exe is the build's" "$(file_sum "$BUILT_EXE")" \
      "$(file_sum "$drive/$result/Railmind.exe")"
    check_eq "/D=$dir ($name): the files there" "Railmind.exe Uninstall.exe railmind-ctl.exe" \
      "$(LC_ALL=C ls "$drive/$result" | paste -sd' ')"
    continue
  fi
  check_eq "/D=$dir ($name): nothing made, written or removed" "$before" \
    "$(cd "$drive" && find . -path ./windows -prune -o -path ./users -prune -o -path './Program Files*' -prune \
         -o -path ./ProgramData -prune -o -print | sort)"
  # Interactively: the directory page goes on with OK, the box says why.
  start_watcher "boxes-$name" "" 90
  check_eq "/D=$dir ($name): interactive exit code" "$code" "$(setup_exit_code "$SETUP_WIN" /NOSTART "/D=$dir")"
  stop_watcher
  check "/D=$dir ($name): the box says \"$words\"" grep -qF -- "$words" <<<"$BOXES"
done
check_eq "the link's target unchanged (files and permissions)" "$elsewhere_before" "$(elsewhere_state)"
finish
