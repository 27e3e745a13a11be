# Shared helpers of the end-to-end scenarios: a throwaway root, the simulated
# board installed in it, the real programs started and always stopped.
# Sourced by the scenario scripts; needs BIN (the build tree) in the environment.
set -euo pipefail

: "${BIN:?BIN must name the build tree}"
RAILMIND=${RAILMIND:-$BIN/host/railmind}
CTL=${CTL:-$BIN/tools/railmind-ctl}
PROFILE=${PROFILE:-$BIN/tools/railmind-profile}
ITEMTEXT=${ITEMTEXT:-$BIN/tools/railmind-itemtext}
SIMDIR=${SIMDIR:-$BIN/sim/ovacpi}
SIMTOOL=${SIMTOOL:-$SIMDIR/ovacpi-sim}
SERVICE=${SERVICE:-$BIN/sim/sysctrl_service/sysctrl-service}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/railmind-e2e.XXXXXX")
export RAILMIND_ROOT=$WORK/root
# The user's state folder (the status file) lies in the work folder too.
export XDG_STATE_HOME=$WORK/state
INSTALL=$RAILMIND_ROOT/opt/railmind
PROFILES="$RAILMIND_ROOT/var/lib/ORVEL Voltwise Profiles/Default"
PIDS=()
FAILURES=0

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
for program in RAILMIND CTL PROFILE ITEMTEXT SIMTOOL SERVICE; do wrap_program "$program"; done

# The last command that failed, for the FAIL line of a scenario that set -e
# stopped (ERR is inherited by functions and subshells: set -E).
FAILED_STEP=
set -E
trap 'FAILED_STEP="line $LINENO: $BASH_COMMAND (status $?)"' ERR
# Exit statuses of the started processes that this shell has collected.
declare -A ENDED=()

# What became of a started process, as a FAIL line says it, in STATE. Runs
# in the scenario's own shell: only it can collect its children's statuses.
process_state() {  # pid
  if [ -z "${ENDED[$1]:-}" ]; then
    if kill -0 "$1" 2>/dev/null; then STATE="is still running"; return 0; fi
    local code=0
    wait "$1" 2>/dev/null || code=$?
    ENDED[$1]=$code
  fi
  local code=${ENDED[$1]}
  if [ "$code" -gt 128 ] && [ "$code" -lt 160 ]; then
    STATE="has ended by signal $(kill -l $((code - 128)) 2>/dev/null || echo $((code - 128)))"
  else
    STATE="has ended with exit status $code"
  fi
}

cleanup() {
  local status=$? pid
  trap - ERR
  if [ "$status" -ne 0 ] && [ "$FAILURES" -eq 0 ]; then
    FAILURES=1
    echo "FAIL: the scenario stopped at ${FAILED_STEP:-an unknown step (status $status)}"
    for pid in "${PIDS[@]:-}"; do
      [ -n "$pid" ] || continue
      process_state "$pid"
      echo "  process $pid $STATE"
    done
    [ ! -s "$WORK/railmind.err" ] || { echo "  railmind.err (last 20 lines):"; tail -n 20 "$WORK/railmind.err"; }
  fi
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  if [ "$FAILURES" -eq 0 ] && [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WORK"; else echo "work folder kept: $WORK"; fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
check_eq() {  # description, expected, actual
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"; printf '  expected: %s\n  actual:   %s\n' "$2" "$3"; fi
}
finish() {
  if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES check(s) failed"; exit 1; fi
  echo "all checks passed"
}

# Puts the simulated library and the given board into the install folder and
# records the folder in the registry as the suite does.
install_board() {  # board file
  mkdir -p "$INSTALL"
  cp "$SIMDIR/libovacpi.so" "$INSTALL/"
  cp "$1" "$INSTALL/ovacpi-board.json"
  local key="$RAILMIND_ROOT/etc/registry/HKEY_LOCAL_MACHINE/Software/Orvel/Kestrel/VOLTARA Power Control"
  mkdir -p "$key"
  # A string value holds the platform's wide characters with a terminator.
  printf '%s\0' "$INSTALL" | iconv -f UTF-8 -t UTF-32LE >"$key/AppSetup"
}

sim() { "$SIMTOOL" --dir "$INSTALL" "$@"; }

# The journal's write-backs: "id value" per AcpiSetItem with mode 2.
write_backs() {
  grep '^AcpiSetItem ' "$INSTALL/ovacpi-journal.log" 2>/dev/null | grep ' mode=2 ' |
    sed -E 's/.*id=(0x[0-9A-Fa-f]+) value=([0-9]+) .*/\1 \2/' || true
}

# The default board's ratio selector and ratio item, and the library's journal.
SELECTOR=0x030600F0
RATIO=0x03000013
JOURNAL=$INSTALL/ovacpi-journal.log

# One line per place where a sequence of the journal is broken; nothing when
# every sequence is whole.
broken_sequences() {
  awk -v sel="$SELECTOR" -v ratio="$RATIO" '
    function field(name,   i) {
      for (i = 2; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2)
      return ""
    }
    # Only item reads and writes; a record fetch also names an id.
    $1 != "AcpiGetItem" && $1 != "AcpiSetItem" { next }
    { n++; fn[n] = $1; id[n] = field("id"); value[n] = field("value"); mode[n] = field("mode"); pos[n] = field("position") }
    END {
      for (i = 1; i <= n; i++) {
        if (fn[i] == "AcpiSetItem" && id[i] == sel && !(id[i + 1] == ratio && pos[i + 1] == value[i]))
          print "call " i ": selector " value[i] " not followed by its ratio call"
        if (id[i] == ratio && !(fn[i - 1] == "AcpiSetItem" && id[i - 1] == sel))
          print "call " i ": ratio call without its selector just before it"
        if (fn[i] == "AcpiSetItem" && mode[i] == 2 && id[i] != ratio &&
            !(fn[i - 1] == "AcpiGetItem" && id[i - 1] == id[i] && fn[i + 1] == "AcpiGetItem" && id[i + 1] == id[i]))
          print "call " i ": write-back of " id[i] " not between its own reads"
      }
    }' "$JOURNAL"
}

journal_lines() { wc -l <"$INSTALL/ovacpi-journal.log" 2>/dev/null || echo 0; }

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

start_service() {  # options...
  "$SERVICE" "$@" >"$WORK/service.log" 2>&1 &
  local pid=$! outcome=0
  PIDS+=($pid)
  poll_while_running "$pid" "$START_SECONDS" grep -q ready "$WORK/service.log" || outcome=$?
  [ "$outcome" -eq 0 ] || fail_start "the stand-in service" "$pid" "$outcome" "$WORK/service.log"
}

start_railmind() {
  "$RAILMIND" >"$WORK/railmind.out" 2>"$WORK/railmind.err" &
  RAILMIND_PID=$!
  PIDS+=($RAILMIND_PID)
  # Running once its window answers; the start sequence runs before the loop.
  local outcome=0
  poll_while_running "$RAILMIND_PID" "$START_SECONDS" "$CTL" --wait 1000 status || outcome=$?
  [ "$outcome" -eq 0 ] && return 0
  fail_start railmind "$RAILMIND_PID" "$outcome" "$WORK/railmind.err"
  return 1
}

wait_exit() {  # pid: exit status, or 255 when still running after 10 s
  local limit=$((SECONDS + 10))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$limit" ] || return 255
    sleep 0.1
  done
  process_state "$1"
  return "${ENDED[$1]}"
}

# "id value" per record of a profile file, ids as the simulator prints them.
profile_records() {
  "$PROFILE" "$1" | awk '/^0x/ { print $1, $3 }'
}
# "id value" of every item the simulator holds.
firmware_values() {
  sim show | awk '$2 ~ /^0x/ { print $2, $6 }'
}
# The records of a profile whose ids hold another value in the firmware now.
firmware_differs_from() {  # profile file
  local fw
  fw=$(firmware_values)
  profile_records "$1" | while read -r id value; do
    grep -qx "$id $value" <<<"$fw" || echo "$id profile=$value firmware=$(grep "^$id " <<<"$fw" | cut -d' ' -f2)"
  done
}
