# Shared helpers of the installer scenarios. Each scenario gets a fresh Wine
# prefix of its own under PREFIX_ROOT, then uses the helpers of the Windows
# end-to-end scenarios (work folder, bounded waits, checks, the simulated
# board, everything stopped and the prefix's wineserver ended at the end).
# The build tree hands the paths in the environment (see CMakeLists.txt).
set -euo pipefail

: "${PREFIX_ROOT:?PREFIX_ROOT must name the folder for the Wine prefixes}"
: "${INSTALLER:?INSTALLER must name the setup program}"
: "${INSTALLER_BITS:?INSTALLER_BITS must be 32 or 64}"
: "${BUILT_EXE:?BUILT_EXE must name the Railmind.exe the installer carries}"
: "${STANDIN_EXE:?STANDIN_EXE must name the stand-in window program}"
: "${OTHER_SESSION_EXE:?OTHER_SESSION_EXE must name the other-session program}"
: "${HOLD_EXE:?HOLD_EXE must name the hold-file program}"
: "${MOVE_EXE:?MOVE_EXE must name the move-path program}"

export WINEPREFIX=$PREFIX_ROOT/$(basename "$0" .sh).prefix
# A persistent wineserver of an earlier run of this prefix would survive the
# prefix's removal; end it first.
WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
E2E_DRIVER=wine
source "$(dirname "$0")/../e2e/lib.sh"

# The prefix is large: keep it only when a check failed (or KEEP_WORK is set).
installer_cleanup() {
  local status=$?
  (exit "$status")
  cleanup
  if [ "$FAILURES" -eq 0 ] && [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WINEPREFIX"; else echo "prefix kept: $WINEPREFIX"; fi
}
trap installer_cleanup EXIT

unix_path() {  # C:\windows path
  local rest=${1#[Cc]:\\}
  printf '%s/drive_c/%s\n' "$WINEPREFIX" "${rest//\\//}"
}

# Where the installer puts Railmind: the program files folder of its own
# bitness, and the registry view of the same bitness.
# A 32-bit prefix (no "Program Files (x86)") has one view only.
REG_VIEW=/reg:$INSTALLER_BITS
if [ ! -d "$WINEPREFIX/drive_c/Program Files (x86)" ]; then
  INSTDIR_WIN='C:\Program Files\Railmind'
  OTHER_VIEW=
elif [ "$INSTALLER_BITS" = 64 ]; then
  INSTDIR_WIN='C:\Program Files\Railmind'
  OTHER_VIEW=/reg:32
else
  INSTDIR_WIN='C:\Program Files (x86)\Railmind'
  OTHER_VIEW=/reg:64
fi
INSTDIR=$(unix_path "$INSTDIR_WIN")
INSTALLED_EXE=$INSTDIR/Railmind.exe
RUN_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Railmind'
EVENT_SOURCE_KEY='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Railmind'
PROFILE_ROOT="$WINEPREFIX/drive_c/ProgramData/ORVEL Voltwise Profiles"

cp "$INSTALLER" "$WORK/setup.exe"
SETUP_WIN="$WORK_WIN\\setup.exe"

# Runs a setup program or uninstaller to its end; its exit code is the result.
# Output goes to files: a Railmind it starts must not hold a pipe of ours.
run_setup() {  # program (Windows path), arguments...
  local code=0
  timeout 120 "$WINE_EXEC" "$@" >>"$WORK/setup.out" 2>>"$WORK/setup.err" </dev/null || code=$?
  return "$code"
}
setup_exit_code() {  # arguments of run_setup: prints the exit code
  local code=0
  run_setup "$@" || code=$?
  echo "$code"
}

# Runs a command line from a command file to its end and prints its exit
# code. A Unix exit status keeps only the low 8 bits (3010 would read 194),
# so the command file writes the whole code to a file.
windows_exit_code() {  # command line, as a command file says it
  rm -f "$WORK/exit-code.txt"
  printf '@%s\r\n@>"%s\\exit-code.txt" echo %%ERRORLEVEL%%\r\n' "$1" "$WORK_WIN" >"$WORK/run.cmd"
  run_setup cmd /c "$WORK_WIN\\run.cmd" || true
  if [ -f "$WORK/exit-code.txt" ]; then tr -d '\r\n ' <"$WORK/exit-code.txt"; echo; else echo missing; fi
}
# The same for the setup program.
setup_full_exit_code() {  # options...
  windows_exit_code "\"$SETUP_WIN\" $*"
}

# Runs the uninstaller in place (it waits and returns its exit code only so)
# and prints the exit code. "_?=folder" must come last and unquoted, which
# Wine's own quoting of arguments would break: a command file says it as is.
uninstall_in_place_exit_code() {  # options...
  windows_exit_code "\"$INSTDIR_WIN\\Uninstall.exe\" $* _?=$INSTDIR_WIN"
}

# One value of a key in the installer's registry view, as reg.exe prints it
# ("TYPE DATA"), or nothing when the key or value is missing.
reg_value() {  # key, value name, [view]
  win reg query "$1" /v "$2" "${3:-$REG_VIEW}" 2>/dev/null |
    awk -v name="$2" '$1 == name { $1 = ""; sub(/^ +/, ""); print; exit }' || true
}
reg_key_exists() {  # key, [view]
  win reg query "$1" "${2:-$REG_VIEW}" >/dev/null 2>&1
}
# Every value of a key, sorted: for comparing a key before and after.
reg_dump() {  # key, [view]
  win reg query "$1" /s "${2:-$REG_VIEW}" 2>/dev/null | sed '/^$/d; /^reg: /d' | sort || true
}

# The board maker's install folder and registry key: set up by
# install_board, and never changed by the installer. The files the simulated
# library itself keeps there (its state and journal) change as Railmind runs.
maker_state() {
  { reg_dump "$REGKEY" /reg:32; reg_dump "$REGKEY" /reg:64; } | sort
  (cd "$INSTALL" && find . -type f ! -name 'ovacpi-state.*' ! -name ovacpi-journal.log -exec sha256sum {} + | sort)
}

# Any Railmind window (class TMainForm, caption "Railmind"): 0 when found.
railmind_window() { win "$PROBE_EXE" TMainForm Railmind >/dev/null; }
no_railmind_window() { ! railmind_window; }

# Starts the installed Railmind as the logon would; RAILMIND_PID is its
# process, its exit code tells how it ended.
start_installed_railmind() {
  RAILMIND_EXE="$INSTDIR_WIN\\Railmind.exe" start_railmind "$@"
}

# Starts the window that ignores the close request; STANDIN_PID is its process.
start_stand_in() {
  rm -f "$WORK/stand-in.ready" "$WORK/stand-in.stop"
  "$WINE_EXEC" "$STANDIN_EXE" "$WORK_WIN\\stand-in.ready" "$WORK_WIN\\stand-in.stop" 200 \
    >"$WORK/stand-in.out" 2>"$WORK/stand-in.err" </dev/null &
  STANDIN_PID=$!
  PIDS+=("$STANDIN_PID")
  wait_until 30 test -f "$WORK/stand-in.ready" || { fail "the stand-in window did not start"; return 1; }
}
stop_stand_in() {
  : >"$WORK/stand-in.stop"
  wait_exit "$STANDIN_PID" 20 >/dev/null 2>&1 || true
}

# Wine's own desktop registers no shell window; setup starts Railmind only
# with the token of the desktop shell, so a stand-in plays it.
start_shell() {
  rm -f "$WORK/shell.ready" "$WORK/shell.stop"
  "$WINE_EXEC" "$STANDIN_EXE" --shell "$WORK_WIN\\shell.ready" "$WORK_WIN\\shell.stop" 200 \
    >"$WORK/shell.out" 2>"$WORK/shell.err" </dev/null &
  SHELL_PID=$!
  PIDS+=("$SHELL_PID")
  wait_until 30 test -f "$WORK/shell.ready" || { fail "the stand-in shell did not start"; return 1; }
}
stop_shell() {
  : >"$WORK/shell.stop"
  wait_exit "$SHELL_PID" 20 >/dev/null 2>&1 || true
}

# Runs a command line in a window station of its own (another logon
# session's, or a service's): OTHER_PID is the harness, which returns the
# program's exit code, or ends the program and returns 0 on stop_other_session.
start_other_session() {  # station name, Windows command line
  OTHER_STATION=$1
  rm -f "$WORK/$1.stop"
  "$WINE_EXEC" "$OTHER_SESSION_EXE" "$1" "$WORK_WIN\\$1.stop" "$2" >"$WORK/$1.out" 2>"$WORK/$1.err" </dev/null &
  OTHER_PID=$!
  PIDS+=("$OTHER_PID")
}
stop_other_session() {
  : >"$WORK/$OTHER_STATION.stop"
  wait_exit "$OTHER_PID" 30 >/dev/null 2>&1 || true
}
# Runs a command line in a window station of its own to its end; prints its exit code.
other_session_exit_code() {  # station name, Windows command line
  local code=0
  timeout 120 "$WINE_EXEC" "$OTHER_SESSION_EXE" "$1" "$WORK_WIN\\$1.stop" "$2" \
    >>"$WORK/setup.out" 2>>"$WORK/setup.err" </dev/null || code=$?
  echo "$code"
}

# Holds a file open without sharing delete access: HOLD_PID.
start_hold() {  # Windows path
  rm -f "$WORK/hold.ready" "$WORK/hold.stop"
  "$WINE_EXEC" "$HOLD_EXE" "$1" "$WORK_WIN\\hold.ready" "$WORK_WIN\\hold.stop" 200 \
    >"$WORK/hold.out" 2>"$WORK/hold.err" </dev/null &
  HOLD_PID=$!
  PIDS+=("$HOLD_PID")
  wait_until 30 test -f "$WORK/hold.ready" || { fail "the file holder did not start"; return 1; }
}
stop_hold() {
  : >"$WORK/hold.stop"
  wait_exit "$HOLD_PID" 20 >/dev/null 2>&1 || true
}

# Renames a file or folder from a process of its own, as another account's
# program would: prints "moved" or "error N" (32: a sharing violation).
move_path() {  # from, to (Windows paths)
  win "$MOVE_EXE" "$1" "$2" || true
}

# Runs a command line (as windows_exit_code) in the background: BACKGROUND_PID
# is its job; wait_background waits for it (not from a subshell, which cannot)
# and leaves its exit code in BACKGROUND_CODE.
start_background() {  # command line
  windows_exit_code "$1" >"$WORK/background.code" &
  BACKGROUND_PID=$!
}
wait_background() {
  wait "$BACKGROUND_PID" || true
  BACKGROUND_CODE=$(cat "$WORK/background.code")
}

# Any process of this scenario's prefix running an installed Railmind.exe (or
# one moved aside), seen from the Unix side: also those out of reach of
# FindWindow. Other prefixes on the machine (another scenario's, a user's
# own) may run a Railmind.exe too; a Wine process carries its prefix in its
# environment, so only those with this WINEPREFIX count (a process whose
# environment cannot be read, another account's, is not this scenario's).
prefix_processes() {  # command-line pattern: prints their pids
  local pid
  for pid in $(pgrep -f "$1" || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}
installed_railmind_runs() { [ -n "$(prefix_processes 'Railmind[\\/]Railmind\.exe')" ]; }

# The files Windows removes or renames at the next restart.
pending_renames() {
  win reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
    tr '\0' '\n' || true
}

file_sum() { if [ -f "$1" ]; then sha256sum <"$1" | cut -d' ' -f1; else echo missing; fi; }

# On failure, the setup program's and the stand-in's output too.
eval "e2e_$(declare -f show_logs)"
show_logs() {
  local f
  e2e_show_logs
  for f in "$WORK"/setup.out "$WORK"/setup.err "$WORK"/stand-in.out "$WORK"/stand-in.err "$WORK"/shell.err \
           "$WORK"/hold.err "$WORK"/*-session*.err; do
    [ -s "$f" ] || continue
    echo "---- $(basename "$f") (last 20 lines)"
    tail -n 20 "$f"
  done
}

check_not() {  # description, command... (that must fail)
  local what=$1; shift
  if "$@"; then fail "$what"; else echo "ok: $what"; fi
}
