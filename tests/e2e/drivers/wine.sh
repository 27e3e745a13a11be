# The Wine driver of the end-to-end scenarios (sourced by lib.sh): a
# throwaway install folder inside the Wine prefix, the real Windows programs
# started through the Wine launcher, the registry through reg.exe, the
# stand-in service on the real named pipe, Railmind's debugger output and
# events read from Wine's own channels, message boxes read and dismissed by a
# watcher. The build tree hands the program paths in the environment (see
# win32/CMakeLists.txt); WINEPREFIX names the prefix.

: "${WINE_EXEC:?WINE_EXEC must name the Wine launcher}"
RAILMIND_EXE=${RAILMIND_EXE:-$BIN/host/Railmind.exe}
CTL_EXE=${CTL_EXE:-$BIN/tools/railmind-ctl.exe}
PROFILE_EXE=${PROFILE_EXE:-$BIN/tools/railmind-profile.exe}
OVACPI_DLL=${OVACPI_DLL:-$BIN/sim/ovacpi/ovacpi.dll}
OVACPI_SIM_EXE=${OVACPI_SIM_EXE:-$BIN/sim/ovacpi/ovacpi-sim.exe}
SERVICE_EXE=${SERVICE_EXE:-$BIN/sim/sysctrl_service/sysctrl-service.exe}
WATCHER_EXE=${WATCHER_EXE:-$BIN/tests/e2e/win32/message-box-watcher.exe}
PROBE_EXE=${PROBE_EXE:-$BIN/tests/e2e/win32/window-probe.exe}
LOCKPROBE_EXE=${LOCKPROBE_EXE:-$BIN/platform/tests/machine-lock-probe.exe}
SIMDIR=$(dirname "$OVACPI_DLL")
# The library the boards are installed with, and its name in the install folder.
LIBRARY=${LIBRARY:-$OVACPI_DLL}
LIBRARY_NAME=ovacpi.dll
# How much longer than a firmware lock bound an event may take to be handled:
# the figure includes starting railmind-ctl.exe under Wine.
LOCK_SLACK_MS=2000

export WINEPREFIX=${WINEPREFIX:-$BIN/wineprefix-e2e}
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The program's debugger output. Wine 8 hands every OutputDebugStringA/W text
# to the exception dispatcher (DBG_PRINTEXCEPTION), which reports it on its
# channel as 'warn:seh:dispatch_exception "text"', once per call. Wine
# versions without that report them as 'warn:debugstr:OutputDebugStringA/W'.
# The seh channel's errors are on too: Wine ignores an exception raised in a
# window procedure that it called back from a message wait (a SendMessage, a
# message box's loop) and only notes it there, where Windows would end the
# program. Every scenario fails on such a note (see driver_final_checks).
#
# Wine 8 has no event log: RegisterEventSourceW and ReportEventW are stubs.
# ReportEventW notes each call on the advapi channel as
#   fixme:advapi:ReportEventW (HANDLE,0xTYPE,0xCATEGORY,0xEVENTID,SID,0xCOUNT,...): stub
# and then writes each insert on the eventlog channel, in the class of the
# event's type: err for an error, warn for a warning, trace otherwise:
#   warn:eventlog:ReportEventW L"insert"
# Event Viewer's sentences (the message table) are checked by MessageTableTest.
RAILMIND_WINEDEBUG=-all,err+seh,warn+seh,warn+debugstr,fixme+advapi,+eventlog

# Runs a Windows program to its end with a bound on its run time; CR removed.
win() {  # program, arguments...
  timeout 60 "$WINE_EXEC" "$@" 2>>"$WORK/wine.err" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# --- the prefix and the work folder ------------------------------------------

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "preparing the Wine prefix $WINEPREFIX"
  timeout 300 "$WINE_EXEC" wineboot -i >/dev/null 2>&1 || true
fi
mkdir -p "$WINEPREFIX/drive_c"
WORK=$(mktemp -d "$WINEPREFIX/drive_c/railmind-e2e.XXXXXX")
WORK_WIN="C:\\$(basename "$WORK")"
INSTALL=$WORK/install
INSTALL_WIN="$WORK_WIN\\install"
# The install folder as Railmind names it in its texts, and its separator.
INSTALL_SHOWN=$INSTALL_WIN
SEP=\\
PROFILES="$WINEPREFIX/drive_c/ProgramData/ORVEL Voltwise Profiles/Default"
JOURNAL=$INSTALL/ovacpi-journal.log
REGKEY='HKLM\Software\Orvel\Kestrel\VOLTARA Power Control'
: >"$WORK/wine.err"

# A persistent server keeps every Wine start short; it is ended with the scenario.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 || true

# Ask the service to stop by its stop file, then end whatever is left; ending
# the wineserver ends every Windows process the scenario started.
stop_everything() {
  [ -z "${SERVICE_STOP:-}" ] || : >"$SERVICE_STOP" 2>/dev/null || true
  local pid
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
  done
  wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    kill -KILL "$pid" 2>/dev/null || true
  done
}

# Faults of Railmind.exe that Wine survived but Windows would not: errors on
# the seh channel ("ignoring exception" and the like), and any exception of
# error severity (code 0xC...) that Wine dispatched. The debugger-output texts
# on the same channel are not faults.
seh_faults() {  # log file
  grep -aE ':err:seh:|:seh:dispatch_exception code=[cC][0-9a-fA-F]{7}' "$1" 2>/dev/null || true
}
check_no_seh_faults() {
  local f faults
  for f in "$WORK"/railmind*.err; do
    [ -e "$f" ] || continue
    faults=$(seh_faults "$f")
    [ -z "$faults" ] || { fail "$(basename "$f" .err): exceptions that Windows would not survive"; head -n 10 <<<"$faults"; }
  done
}
driver_final_checks() { check_no_seh_faults; }

# --- the registry --------------------------------------------------------------

set_string() {  # key, name, text
  require "registry value $2 written" win reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null
}
set_dword() {  # key, name, value
  require "registry value $2 written" win reg add "$1" /v "$2" /t REG_DWORD /d "$3" /f >/dev/null
}
delete_key() { win reg delete "$1" /f >/dev/null || true; }

# Puts the library (LIBRARY, or none with "nolib") and a board (none with "")
# into a fresh install folder, and records the folder in the registry as the
# suite does.
install_board() {  # board file or "", [nolib]
  rm -rf "$INSTALL"
  mkdir -p "$INSTALL"
  [ "${2:-}" = nolib ] || cp "$LIBRARY" "$INSTALL/$LIBRARY_NAME"
  [ -z "$1" ] || cp "$1" "$INSTALL/ovacpi-board.json"
  set_string "$REGKEY" AppSetup "$INSTALL_WIN"
}

sim() { win "$OVACPI_SIM_EXE" --dir "$INSTALL_WIN" "$@"; }

# The status file in the prefix's own local application-data folder (per
# user), once there is one.
status_file() { find "$WINEPREFIX/drive_c/users" -path '*/Railmind/status.json' 2>/dev/null | head -n 1; }

# --- message boxes -------------------------------------------------------------

# Watches for message boxes for the whole scenario (a box nobody dismissed
# would hold the program up); each box seen is one "caption|text" line.
# With WATCHER_HOLD=1 the boxes are left open until release_boxes.
start_watcher() {  # name, [count of boxes after which it ends, [seconds]]
  WATCHER_OUT=$WORK/$1.txt
  rm -f "$WATCHER_OUT" "$WATCHER_OUT.stop" "$WATCHER_OUT.go"
  "$WINE_EXEC" "$WATCHER_EXE" ${WATCHER_HOLD:+--hold} "$WORK_WIN\\$1.txt" "${3:-150}" ${2:-} >"$WORK/$1.out" 2>&1 &
  WATCHER_PID=$!
  PIDS+=("$WATCHER_PID")
  wait_until 30 test -f "$WATCHER_OUT" || fail "the message-box watcher did not start"
}
# The boxes a held watcher has seen so far, and letting it dismiss them.
boxes_seen() { tr -d '\r' <"$WATCHER_OUT" 2>/dev/null | grep -c . || true; }
release_boxes() { : >"$WATCHER_OUT.go"; }
# Waits until a watcher started with a count has seen that many boxes go;
# BOXES holds the boxes it saw.
watcher_done() {
  local code=0
  wait_exit "$WATCHER_PID" 60 || code=$?
  [ "$code" -eq 0 ] || fail "the message-box watcher ended with $code (5: fewer boxes than expected)"
  BOXES=$(tr -d '\r' <"$WATCHER_OUT" 2>/dev/null || true)
}
# Ends the watcher; BOXES holds the boxes it saw.
stop_watcher() {
  : >"$WATCHER_OUT.stop"
  wait_exit "$WATCHER_PID" 20 >/dev/null 2>&1 || true
  BOXES=$(tr -d '\r' <"$WATCHER_OUT" 2>/dev/null || true)
}
check_no_boxes() {  # [what the check line starts with]
  stop_watcher
  check_eq "${1:+$1: }no message box during the run" "" "$BOXES"
}

# --- the programs ------------------------------------------------------------

# Starts Railmind.exe without waiting for it, its debugger output captured in
# $WORK/NAME.err.
launch_railmind() {  # [run name]
  local name=${1:-railmind}
  WINEDEBUG=$RAILMIND_WINEDEBUG "$WINE_EXEC" "$RAILMIND_EXE" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  RAILMIND_PID=$!
  PIDS+=("$RAILMIND_PID")
}
# Starts Railmind.exe; returns once its window answers (the start sequence
# runs before the message loop).
start_railmind() {  # [run name]
  launch_railmind "$@"
  if ! wait_until 60 railmind_answers; then
    process_state "$RAILMIND_PID"
    if [ "$STATE" = "is still running" ]; then
      fail "Railmind.exe did not start its message loop within 60 s (it is still running)"
    else
      fail "Railmind.exe $STATE during its start, before its window answered"
    fi
    return 1
  fi
}
railmind_answers() {
  kill -0 "$RAILMIND_PID" 2>/dev/null || return 2
  win "$CTL_EXE" --wait 5000 status >/dev/null
}
# Runs another Railmind.exe to its end (bounded); returns its code.
run_railmind() {  # run name
  WINEDEBUG=$RAILMIND_WINEDEBUG timeout 60 "$WINE_EXEC" "$RAILMIND_EXE" >"$WORK/$1.out" 2>"$WORK/$1.err"
}

# Railmind's window, reached by railmind-ctl.exe; its messages stay on stderr.
ctl() {  # arguments...
  timeout 60 "$WINE_EXEC" "$CTL_EXE" "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
# The profile reader, given a profile by its path on this side.
profile_tool() {  # file
  local rest=${1#"$WINEPREFIX/drive_c/"}
  win "$PROFILE_EXE" "C:\\${rest//\//\\}"
}

# The debugger output lines of a run, without Wine's prefix, quotes and the
# escaped line break (LF or CR LF) some lines end in.
traces() {  # run name
  local pattern=':warn:seh:dispatch_exception '
  grep -aq "$pattern\"" "$WORK/$1.err" 2>/dev/null || pattern=':warn:debugstr:OutputDebugString[AW] [LW]?'
  grep -aE "$pattern\"" "$WORK/$1.err" 2>/dev/null |
    sed -E "s/^.*$pattern\"(.*)\"\r?\$/\\1/" | sed -E 's/(\\r)?\\n$//; s/\\"/"/g' || true
}
# Each event of a run as "TYPE ID|insert|insert...", from the Wine log. An
# insert written in another class than its event's type is marked.
events() {  # run name
  local line out="" type="" class
  while IFS= read -r line; do
    if [[ $line =~ :fixme:advapi:ReportEventW\ \([0-9A-Fa-f]+,0x([0-9a-fA-F]{4}),0x[0-9a-fA-F]{4},0x([0-9a-fA-F]{8}), ]]; then
      [ -z "$out" ] || echo "$out"
      case ${BASH_REMATCH[1]} in
        0001) type=error ;;
        0002) type=warning ;;
        0004) type=information ;;
        *) type=type-${BASH_REMATCH[1]} ;;
      esac
      out="$type $((16#${BASH_REMATCH[2]}))"
    elif [[ $line =~ :(trace|warn|err):eventlog:ReportEventW\ L\"(.*)\"$ ]]; then
      case $type in error) class=err ;; warning) class=warn ;; *) class=trace ;; esac
      local text=${BASH_REMATCH[2]}
      text=${text//\\\\/\\}
      out+="|$text"
      [ "${BASH_REMATCH[1]}" = "$class" ] || out+=" (on ${BASH_REMATCH[1]})"
    fi
  done < <(tr -d '\r' <"$WORK/$1.err" | grep -aE ':fixme:advapi:ReportEventW \(|:eventlog:ReportEventW L"' || true)
  [ -z "$out" ] || echo "$out"
}

# Starts the stand-in service on the real named pipe, logging each request
# to $WORK/NAME.log (SERVICE_NAME, "service" by default); returns once it serves.
start_service() {  # options...
  local name=${SERVICE_NAME:-service}
  SERVICE_STOP=$WORK/$name.stop
  rm -f "$SERVICE_STOP" "$WORK/$name.ready"
  "$WINE_EXEC" "$SERVICE_EXE" --log "$WORK_WIN\\$name.log" --ready-file "$WORK_WIN\\$name.ready" \
    --stop-file "$WORK_WIN\\$name.stop" "$@" >"$WORK/$name.out" 2>&1 &
  SERVICE_PID=$!
  PIDS+=("$SERVICE_PID")
  wait_until 30 test -f "$WORK/$name.ready" || { fail "the stand-in service did not get ready"; return 1; }
}

# Another process holds the machine-wide lock: the lock probe, standing for
# an instance in another logon session.
start_holder() {  # output name, ms
  # The file exists before the probe starts: grep fails on a missing one
  # with 2, which ends the wait.
  : >"$WORK/$1.out"
  "$WINE_EXEC" "$LOCKPROBE_EXE" 'Global\Railmind-Firmware-Sequence' hold "$2" >"$WORK/$1.out" 2>>"$WORK/wine.err" &
  HOLDER=$!
  PIDS+=("$HOLDER")
  wait_until 30 grep -q '^acquired' "$WORK/$1.out" || fail "the probe did not take the lock"
}
