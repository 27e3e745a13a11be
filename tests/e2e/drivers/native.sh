# The native driver of the end-to-end scenarios (sourced by lib.sh): the
# native programs in a throwaway root, the registry as files in it, the
# stand-in service on its socket, Railmind's traces and events on its stderr.

RAILMIND=${RAILMIND:-$BIN/host/railmind}
CTL=${CTL:-$BIN/tools/railmind-ctl}
PROFILE=${PROFILE:-$BIN/tools/railmind-profile}
ITEMTEXT=${ITEMTEXT:-$BIN/tools/railmind-itemtext}
SIMDIR=${SIMDIR:-$BIN/sim/ovacpi}
SIMTOOL=${SIMTOOL:-$SIMDIR/ovacpi-sim}
SERVICE=${SERVICE:-$BIN/sim/sysctrl_service/sysctrl-service}
PROBE=${PROBE:-$BIN/platform/tests/machine-lock-probe}
# The library the boards are installed with, and its name in the install folder.
LIBRARY=${LIBRARY:-$SIMDIR/libovacpi.so}
LIBRARY_NAME=libovacpi.so

WORK=$(mktemp -d "${TMPDIR:-/tmp}/railmind-e2e.XXXXXX")
export RAILMIND_ROOT=$WORK/root
# The user's state folder (the status file) lies in the work folder too.
export XDG_STATE_HOME=$WORK/state
INSTALL=$RAILMIND_ROOT/opt/railmind
# The install folder as Railmind names it in its texts, and its separator.
INSTALL_SHOWN=$INSTALL
SEP=/
PROFILES="$RAILMIND_ROOT/var/lib/ORVEL Voltwise Profiles/Default"
JOURNAL=$INSTALL/ovacpi-journal.log
STATUS_FILE=$XDG_STATE_HOME/railmind/status.json
status_file() { echo "$STATUS_FILE"; }
# How much longer than a firmware lock bound an event may take to be handled.
LOCK_SLACK_MS=1000

# A 32-bit build (native32) starts its programs through one wrapper, named by
# RAILMIND_EXEC (its build tree's run32 by default): directly where the kernel
# runs 32-bit programs, else under qemu-i386-static. Each program variable then
# names a small script in the work folder that starts the program through it,
# so that "$RAILMIND" & still gives the program's own process id.
if [ -z "${RAILMIND_EXEC:-}" ] && [ -x "$BIN/run32" ]; then RAILMIND_EXEC=$BIN/run32; fi
export RAILMIND_EXEC=${RAILMIND_EXEC:-}
wrap_program() {  # variable name
  [ -n "$RAILMIND_EXEC" ] || return 0
  local program=${!1}
  mkdir -p "$WORK/exec"
  local script
  script=$WORK/exec/$(basename "$program")
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$RAILMIND_EXEC" "$program" >"$script"
  chmod 755 "$WORK/exec" "$script"
  printf -v "$1" '%s' "$script"
}
for program in RAILMIND CTL PROFILE ITEMTEXT SIMTOOL SERVICE PROBE; do wrap_program "$program"; done

stop_everything() {
  [ -z "${SERVICE_STOP:-}" ] || : >"$SERVICE_STOP" 2>/dev/null || true
  stop_started
}
driver_final_checks() { :; }

# --- the registry --------------------------------------------------------------

# A key as a folder of the root's registry, a value as a file in it.
registry_folder() {  # key, as "HKLM\Software\..."
  local path=${1#HKLM\\}
  echo "$RAILMIND_ROOT/etc/registry/HKEY_LOCAL_MACHINE/${path//\\//}"
}
# A string value holds the platform's wide characters with a terminator.
set_string() {  # key, name, text
  local folder
  folder=$(registry_folder "$1")
  mkdir -p "$folder"
  printf '%s\0' "$3" | iconv -f UTF-8 -t UTF-32LE >"$folder/$2"
}
# A REG_DWORD: four bytes, little-endian.
set_dword() {  # key, name, value
  local folder v=$3
  folder=$(registry_folder "$1")
  mkdir -p "$folder"
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))" \
    >"$folder/$2"
}
delete_key() { rm -rf "$(registry_folder "$1")"; }

# Puts the library (LIBRARY, or none with "nolib") and the given board into a
# fresh install folder and records the folder in the registry as the suite does.
install_board() {  # board file, [nolib]
  rm -rf "$INSTALL"
  mkdir -p "$INSTALL"
  [ "${2:-}" = nolib ] || cp "$LIBRARY" "$INSTALL/$LIBRARY_NAME"
  cp "$1" "$INSTALL/ovacpi-board.json"
  set_string 'HKLM\Software\Orvel\Kestrel\VOLTARA Power Control' AppSetup "$INSTALL"
}

sim() { "$SIMTOOL" --dir "$INSTALL" "$@"; }

# --- the programs ----------------------------------------------------------------

# How long a started program may take to answer (a 32-bit build under qemu
# on a busy machine included); a program that ends is noticed at once.
START_SECONDS=${START_SECONDS:-30}

# Runs the command until it succeeds, while the process runs, for at most
# SECONDS. 0: it succeeded; 1: the process ended first; 2: the time ran out.
poll_while_running() {  # pid, seconds, command...
  local pid=$1 limit=$((SECONDS + $2))
  shift 2
  while true; do
    kill -0 "$pid" 2>/dev/null || return 1
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$limit" ] || return 2
    sleep 0.05
  done
}
# A FAIL line for a started program that did not get ready, with its log.
fail_start() {  # name, pid, poll outcome, log file
  process_state "$2"
  if [ "$3" -eq 1 ]; then
    fail "$1 $STATE during its start, before it answered"
  else
    fail "$1 did not answer within $START_SECONDS s of its start (it $STATE)"
  fi
  [ ! -s "$4" ] || { echo "  $(basename "$4") (last 20 lines):"; tail -n 20 "$4"; }
}

# The stand-in service. Named by SERVICE_NAME, it logs each request to
# $WORK/NAME.log and stops at stop_service; otherwise its output goes to
# $WORK/service.log and it ends with the scenario.
start_service() {  # options...
  local name=${SERVICE_NAME:-} log=$WORK/service.log
  if [ -n "$name" ]; then
    log=$WORK/$name.out
    SERVICE_STOP=$WORK/$name.stop
    rm -f "$SERVICE_STOP"
    set -- --log "$WORK/$name.log" --stop-file "$SERVICE_STOP" "$@"
  fi
  "$SERVICE" "$@" >"$log" 2>&1 &
  SERVICE_PID=$!
  local outcome=0
  PIDS+=($SERVICE_PID)
  poll_while_running "$SERVICE_PID" "$START_SECONDS" grep -q ready "$log" || outcome=$?
  [ "$outcome" -eq 0 ] || { fail_start "the stand-in service" "$SERVICE_PID" "$outcome" "$log"; return 1; }
}

# Starts Railmind without waiting for it; its stdout and stderr go to
# $WORK/NAME.out and .err.
launch_railmind() {  # [run name]
  local name=${1:-railmind}
  "$RAILMIND" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  RAILMIND_PID=$!
  PIDS+=($RAILMIND_PID)
}
# Starts Railmind; returns once its window answers (the start sequence runs
# before the loop).
start_railmind() {  # [run name]
  launch_railmind "$@"
  local outcome=0
  poll_while_running "$RAILMIND_PID" "$START_SECONDS" "$CTL" --wait 1000 status || outcome=$?
  [ "$outcome" -eq 0 ] && return 0
  fail_start railmind "$RAILMIND_PID" "$outcome" "$WORK/${1:-railmind}.err"
  return 1
}
railmind_answers() {
  kill -0 "$RAILMIND_PID" 2>/dev/null || return 2
  "$CTL" --wait 5000 status >/dev/null
}
# Runs another Railmind to its end (bounded); prints nothing, returns its code.
run_railmind() {  # run name
  timeout 10 "$RAILMIND" >"$WORK/$1.out" 2>"$WORK/$1.err"
}
# The close request as the platform sends it from outside: SIGTERM.
terminate_railmind() { kill -TERM "$RAILMIND_PID"; }

# Railmind's window, reached by railmind-ctl.
ctl() { "$CTL" "$@"; }
profile_tool() { "$PROFILE" "$@"; }

# The trace lines of a run: its stderr without its event lines, and without
# the CR of the texts that end in CR LF.
traces() {  # run name
  { grep -avE '^(<[0-9]>)?event [0-9]+' "$WORK/$1.err" 2>/dev/null || true; } | sed 's/\r$//'
}
# The events of a run, as stderr has them.
events() {  # run name
  grep -aE '^(<[0-9]>)?event [0-9]+' "$WORK/$1.err" 2>/dev/null || true
}

# Message boxes are lines on stderr here: nothing waits for a person.
start_watcher() { :; }
check_no_boxes() { :; }

# The machine-wide lock held by the lock probe (standing for an instance of
# another account).
start_holder() {  # output name, ms
  # The file exists before the probe starts: grep fails on a missing one
  # with 2, which ends the wait.
  : >"$WORK/$1.out"
  "$PROBE" 'Global\Railmind-Firmware-Sequence' hold "$2" >"$WORK/$1.out" 2>&1 &
  HOLDER=$!
  PIDS+=("$HOLDER")
  wait_until "$START_SECONDS" grep -q '^acquired' "$WORK/$1.out" || fail "the probe did not take the lock"
}
