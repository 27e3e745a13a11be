# Shared helpers of the Windows end-to-end scenarios: a throwaway install
# folder inside the Wine prefix, the real programs started through the Wine
# launcher, bounded waits, and everything stopped at the end, also on failure.
# Sourced by the scenario scripts. The build tree hands the program paths in
# the environment (see CMakeLists.txt here); WINEPREFIX names the prefix.
set -euo pipefail

: "${BIN:?BIN must name the build tree}"
: "${WINE_EXEC:?WINE_EXEC must name the Wine launcher}"
RAILMIND_EXE=${RAILMIND_EXE:-$BIN/host/Railmind.exe}
CTL_EXE=${CTL_EXE:-$BIN/tools/railmind-ctl.exe}
PROFILE_EXE=${PROFILE_EXE:-$BIN/tools/railmind-profile.exe}
OVACPI_DLL=${OVACPI_DLL:-$BIN/sim/ovacpi/ovacpi.dll}
OVACPI_SIM_EXE=${OVACPI_SIM_EXE:-$BIN/sim/ovacpi/ovacpi-sim.exe}
SERVICE_EXE=${SERVICE_EXE:-$BIN/sim/sysctrl_service/sysctrl-service.exe}
WATCHER_EXE=${WATCHER_EXE:-$BIN/tests/e2e/win32/message-box-watcher.exe}
PROBE_EXE=${PROBE_EXE:-$BIN/tests/e2e/win32/window-probe.exe}
SIMDIR=$(dirname "$OVACPI_DLL")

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
# program. Every scenario fails on such a note (see finish).
RAILMIND_WINEDEBUG=-all,err+seh,warn+seh,warn+debugstr

FAILURES=0
PIDS=()
SCENARIO=$(basename "$0" .sh)
STARTED=$(date +%s)

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
check_eq() {  # description, expected, actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    fail "$1"
    printf '  expected: %s\n  actual:   %s\n' "${2//$'\n'/$'\n'            }" "${3//$'\n'/$'\n'            }"
  fi
}

# Bounded wait: until the command succeeds, at most SECONDS; a command that
# exits with 2 says waiting is pointless.
wait_until() {  # seconds, command...
  local limit=$(($(date +%s) + $1)) code; shift
  while true; do
    code=0
    "$@" >/dev/null 2>&1 || code=$?
    [ "$code" -ne 0 ] || return 0
    [ "$code" -ne 2 ] || return 1
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.1
  done
}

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
PROFILES="$WINEPREFIX/drive_c/ProgramData/ORVEL Voltwise Profiles/Default"
JOURNAL=$INSTALL/ovacpi-journal.log
REGKEY='HKLM\Software\Orvel\Kestrel\VOLTARA Power Control'
: >"$WORK/wine.err"

# A persistent server keeps every Wine start short; it is ended with the scenario.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 || true

show_logs() {
  local f
  for f in "$WORK"/railmind*.err "$WORK"/railmind*.out "$WORK"/service*.log "$WORK"/boxes*.txt "$WORK/wine.err"; do
    [ -s "$f" ] || continue
    echo "---- $(basename "$f") (last 40 lines)"
    tail -n 40 "$f"
  done
  if [ -s "$JOURNAL" ]; then echo "---- ovacpi-journal.log (last 60 lines)"; tail -n 60 "$JOURNAL"; fi
}

# The last command that failed, for the FAIL line of a scenario that set -e
# stopped (ERR is inherited by functions and subshells: set -E).
FAILED_STEP=
set -E
trap 'FAILED_STEP="line $LINENO: $BASH_COMMAND (status $?)"' ERR

cleanup() {
  local status=$? pid code
  trap - ERR
  if [ "$status" -ne 0 ] && [ "$FAILURES" -eq 0 ]; then
    echo "FAIL: a step the scenario cannot go on without failed, at ${FAILED_STEP:-an unknown step (status $status)}"
    FAILURES=1
    for pid in "${PIDS[@]:-}"; do
      [ -n "$pid" ] || continue
      if kill -0 "$pid" 2>/dev/null; then
        echo "  process $pid is still running"
      else
        code=0
        wait "$pid" 2>/dev/null || code=$?
        echo "  process $pid has ended (status $code)"
      fi
    done
  fi
  # Ask the service to stop by its stop file, then end whatever is left.
  [ -n "${SERVICE_STOP:-}" ] && : >"$SERVICE_STOP" 2>/dev/null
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
  if [ "$FAILURES" -ne 0 ]; then show_logs; fi
  if [ "$FAILURES" -eq 0 ] && [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WORK"; else echo "work folder kept: $WORK"; fi
  echo "$SCENARIO took $(($(date +%s) - STARTED)) s"
}
trap cleanup EXIT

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

finish() {
  check_no_seh_faults
  if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES check(s) failed"; exit 1; fi
  echo "all checks passed"
}

# Stops the scenario at once when a step it cannot go on without failed.
require() {  # description, command...
  local what=$1; shift
  "$@" || { fail "$what"; exit 1; }
}

# --- the board and the registry ----------------------------------------------

# Puts the simulated library and a board into a fresh install folder, with or
# without the library, and records the folder in the registry as the suite does.
install_board() {  # board file or "", [nolib]
  rm -rf "$INSTALL"
  mkdir -p "$INSTALL"
  [ "${2:-}" = nolib ] || cp "$OVACPI_DLL" "$INSTALL/ovacpi.dll"
  [ -z "$1" ] || cp "$1" "$INSTALL/ovacpi-board.json"
  require "registry entry AppSetup written" \
    win reg add "$REGKEY" /v AppSetup /t REG_SZ /d "$INSTALL_WIN" /f >/dev/null
}

# Each scenario starts without profiles, so every file it reads was written by it.
remove_profiles() { rm -rf "$WINEPREFIX/drive_c/ProgramData/ORVEL Voltwise Profiles"; }

sim() { win "$OVACPI_SIM_EXE" --dir "$INSTALL_WIN" "$@"; }

# --- journal, profiles, firmware values --------------------------------------

journal_lines() { if [ -f "$JOURNAL" ]; then tr -d '\r' <"$JOURNAL" | wc -l; else echo 0; fi; }
clear_journal() { : >"$JOURNAL"; }

# Every AcpiSetItem of the journal as "id value mode".
set_calls() {
  [ -f "$JOURNAL" ] || return 0
  tr -d '\r' <"$JOURNAL" | grep '^AcpiSetItem ' |
    sed -E 's/^AcpiSetItem id=(0x[0-9A-F]+) value=([0-9]+) mode=([0-9]+) .*/\1 \2 \3/' || true
}
# The write-backs: "id value" per AcpiSetItem with mode 2.
write_backs() { set_calls | awk '$3 == 2 { print $1, $2 }'; }

# A profile's records as "0xID value", straight from the bytes: "OVOC",
# version, count, then 8-byte little-endian records.
profile_records() {  # file
  od -An -v -tu4 -w4 -j12 "$1" | awk '{ v[NR] = $1 } END { for (i = 1; i < NR; i += 2) printf "0x%08X %d\n", v[i], v[i+1] }'
}
# The item numbers (low 16 bits of the ids) of a profile's records, in order.
profile_numbers() {  # file
  od -An -v -tu4 -w4 -j12 "$1" | awk '{ v[NR] = $1 } END { for (i = 1; i < NR; i += 2) print v[i] % 65536 }' |
    paste -sd' '
}
# The record of the item with this number, as "0xID value".
profile_record_of() {  # file number
  od -An -v -tu4 -w4 -j12 "$1" |
    awk -v n="$2" '{ v[NR] = $1 } END { for (i = 1; i < NR; i += 2) if (v[i] % 65536 == n) { printf "0x%08X %d\n", v[i], v[i+1]; exit } }'
}
profile_header() { head -c 12 "$1" | od -An -tx1 | tr -d ' \n'; }
profile_value() {  # file id
  profile_records "$1" | awk -v id="$2" '$1 == id { print $2; exit }'
}

# The firmware as ovacpi-sim shows it: one "0xID value name" line per item,
# and the ratio positions as "P=V ..." on a line of their own.
firmware_show() { sim show; }
firmware_values() {  # show output
  awk '$2 ~ /^0x[0-9A-Fa-f]+$/ {
         name = ""; for (i = 8; i <= NF; i++) name = name (i > 8 ? " " : "") $i
         sub(/ \[unusable\]$/, "", name); print $2, $6, name }' <<<"$1"
}
ratio_positions() {  # show output
  sed -nE 's/.*; positions ([0-9= ]+);.*/\1/p' <<<"$1" | sed -E 's/[0-9]+=//g'
}
# Records of a profile whose value differs from the firmware's, as
# "0xID profile=P firmware=F"; nothing when all agree.
differs_from_firmware() {  # profile file, show output
  local records
  records=$(profile_records "$1")
  awk 'NR == FNR { fw[$1] = $2; next } fw[$1] != $2 { printf "%s profile=%s firmware=%s\n", $1, $2, fw[$1] }' \
    <(firmware_values "$2") <(echo "$records")
}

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

# --- the programs ------------------------------------------------------------

# Starts Railmind.exe with its debugger output captured; returns once its
# window answers (the start sequence runs before the message loop).
start_railmind() {  # log name (default railmind)
  local name=${1:-railmind}
  WINEDEBUG=$RAILMIND_WINEDEBUG "$WINE_EXEC" "$RAILMIND_EXE" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  RAILMIND_PID=$!
  PIDS+=("$RAILMIND_PID")
  if ! wait_until 60 railmind_answers; then
    if kill -0 "$RAILMIND_PID" 2>/dev/null; then
      fail "Railmind.exe did not start its message loop within 60 s (it is still running)"
    else
      local code=0
      wait "$RAILMIND_PID" 2>/dev/null || code=$?
      fail "Railmind.exe ended during its start, before its window answered (status $code)"
    fi
    return 1
  fi
}
railmind_answers() {
  kill -0 "$RAILMIND_PID" 2>/dev/null || return 2
  win "$CTL_EXE" --wait 5000 status >/dev/null
}

# Exit status of a started process, or 255 when it still runs after SECONDS.
wait_exit() {  # pid seconds
  local limit=$(($(date +%s) + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$(date +%s)" -lt "$limit" ] || return 255
    sleep 0.1
  done
  wait "$1"
}

# The debugger output lines of a run, without Wine's prefix, quotes and the
# escaped line break (LF or CR LF) some lines end in.
debug_lines() {  # log name
  local pattern=':warn:seh:dispatch_exception '
  grep -aq "$pattern\"" "$WORK/$1.err" 2>/dev/null || pattern=':warn:debugstr:OutputDebugString[AW] [LW]?'
  grep -aE "$pattern\"" "$WORK/$1.err" 2>/dev/null |
    sed -E "s/^.*$pattern\"(.*)\"\r?\$/\\1/" | sed -E 's/(\\r)?\\n$//; s/\\"/"/g' || true
}

# Starts the stand-in service on the real named pipe; returns once it serves.
start_service() {  # log name, options...
  local name=$1; shift
  SERVICE_STOP=$WORK/$name.stop
  rm -f "$SERVICE_STOP" "$WORK/$name.ready"
  "$WINE_EXEC" "$SERVICE_EXE" --log "$WORK_WIN\\$name.log" --ready-file "$WORK_WIN\\$name.ready" \
    --stop-file "$WORK_WIN\\$name.stop" "$@" >"$WORK/$name.out" 2>&1 &
  SERVICE_PID=$!
  PIDS+=("$SERVICE_PID")
  wait_until 30 test -f "$WORK/$name.ready" || { fail "the stand-in service did not get ready"; return 1; }
}
stop_service() {
  : >"$SERVICE_STOP"
  local code=0
  wait_exit "$SERVICE_PID" 20 || code=$?
  [ "$code" -ne 255 ] || { fail "the stand-in service did not stop at its stop file"; kill -TERM "$SERVICE_PID" 2>/dev/null; }
  SERVICE_STOP=
}
