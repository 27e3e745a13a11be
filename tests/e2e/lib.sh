# Shared helpers of the end-to-end scenarios: the checks and the failure
# report, bounded waits, every started process stopped at the end, and the
# readers of the library's journal, the profiles and the simulator's view of
# the board. A driver per platform knows how to start the real programs,
# reach Railmind, write the registry and where each file lies:
# drivers/native.sh (the native build) and drivers/wine.sh (the Windows build
# under Wine). Sourced by the scenario scripts; needs BIN (the build tree).
# E2E_DRIVER names the driver; without it, WINE_EXEC (the Wine launcher)
# picks the Wine driver, else the native one.
set -euo pipefail

: "${BIN:?BIN must name the build tree}"
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${E2E_DRIVER:-}" ]; then
  if [ -n "${WINE_EXEC:-}" ]; then E2E_DRIVER=wine; else E2E_DRIVER=native; fi
fi
[ -f "$E2E_DIR/drivers/$E2E_DRIVER.sh" ] || { echo "no end-to-end driver named $E2E_DRIVER" >&2; exit 2; }

FAILURES=0
PIDS=()
SCENARIO=$(basename "$0" .sh)
STARTED=$SECONDS
# Exit statuses of the started processes that this shell has collected.
declare -A ENDED=()

# Which platform runs the scenario: `on wine && check ...` for a check that
# only one platform can make; `pick NATIVE WINE` for what each one says.
on() { [ "$E2E_DRIVER" = "$1" ]; }
pick() { if on native; then printf '%s' "$1"; else printf '%s' "$2"; fi; }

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
# Stops the scenario at once when a step it cannot go on without failed.
require() {  # description, command...
  local what=$1; shift
  "$@" || { fail "$what"; exit 1; }
}
finish() {
  driver_final_checks
  if [ "$FAILURES" -ne 0 ]; then echo "$FAILURES check(s) failed"; exit 1; fi
  echo "all checks passed"
}

# Bounded wait: until the command succeeds, at most SECONDS; a command that
# exits with 2 says waiting is pointless.
wait_until() {  # seconds, command...
  local limit=$((SECONDS + $1)) code; shift
  while true; do
    code=0
    "$@" >/dev/null 2>&1 || code=$?
    [ "$code" -ne 0 ] || return 0
    [ "$code" -ne 2 ] || return 1
    [ "$SECONDS" -lt "$limit" ] || return 1
    sleep 0.1
  done
}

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

# Exit status of a started process, or 255 when it still runs after SECONDS.
wait_exit() {  # pid, [seconds (10)]
  local limit=$((SECONDS + ${2:-10}))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$limit" ] || return 255
    sleep 0.1
  done
  process_state "$1"
  return "${ENDED[$1]}"
}

# The close request ends Railmind with exit code 0.
close_railmind() {  # [what the check lines start with]
  local label=${1:+$1: } code=0
  check "${label}close request handled" ctl close
  wait_exit "$RAILMIND_PID" 30 || code=$?
  check_eq "${label}exit code after the close request" 0 "$code"
}

# The last command that failed, for the FAIL line of a scenario that set -e
# stopped (ERR is inherited by functions and subshells: set -E).
FAILED_STEP=
set -E
trap 'FAILED_STEP="line $LINENO: $BASH_COMMAND (status $?)"' ERR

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
  fi
  stop_everything
  if [ "$FAILURES" -ne 0 ]; then show_logs; fi
  if [ "$FAILURES" -eq 0 ] && [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WORK"; else echo "work folder kept: $WORK"; fi
  echo "$SCENARIO took $((SECONDS - STARTED)) s"
}
# Every started process is asked to end, then killed after 5 s.
stop_started() {
  local pid
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
# The logs of a failed scenario, last lines first of each.
show_logs() {
  local f
  for f in "$WORK"/railmind*.err "$WORK"/railmind*.out "$WORK"/service*.log "$WORK"/boxes*.txt "$WORK/wine.err"; do
    [ -s "$f" ] || continue
    echo "---- $(basename "$f") (last 40 lines)"
    tail -n 40 "$f"
  done
  if [ -s "${JOURNAL:-}" ]; then echo "---- ovacpi-journal.log (last 60 lines)"; tail -n 60 "$JOURNAL"; fi
}

# Stops the stand-in service that start_service (the driver's) started, by
# its stop file.
stop_service() {
  : >"$SERVICE_STOP"
  local code=0
  wait_exit "$SERVICE_PID" 20 || code=$?
  [ "$code" -ne 255 ] || { fail "the stand-in service did not stop at its stop file"; kill -TERM "$SERVICE_PID" 2>/dev/null; }
  SERVICE_STOP=
}

source "$E2E_DIR/drivers/$E2E_DRIVER.sh"
trap cleanup EXIT

# --- the journal ---------------------------------------------------------------

# The default board's ratio selector and ratio item.
SELECTOR=0x030600F0
RATIO=0x03000013

journal() { if [ -f "$JOURNAL" ]; then tr -d '\r' <"$JOURNAL"; fi; }
journal_lines() { journal | wc -l; }
clear_journal() { : >"$JOURNAL"; }
# The journal after a line count of it.
journal_after() { journal | tail -n "+$(($1 + 1))"; }

# Every AcpiSetItem of the journal as "id value mode".
set_calls() {
  journal | grep '^AcpiSetItem ' |
    sed -E 's/^AcpiSetItem id=(0x[0-9A-Fa-f]+) value=([0-9]+) mode=([0-9]+) .*/\1 \2 \3/' || true
}
# The write-backs: "id value" per AcpiSetItem with mode 2.
write_backs() { set_calls | awk '$3 == 2 { print $1, $2 }'; }

# One line per place where a sequence of the journal is broken; nothing when
# every sequence is whole.
broken_sequences() {
  journal | awk -v sel="$SELECTOR" -v ratio="$RATIO" '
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
    }'
}

# --- profiles --------------------------------------------------------------------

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
# Each start begins without profiles, so every file it reads was written by it.
remove_profiles() { rm -rf "$(dirname "$PROFILES")"; }

# --- the firmware as the simulator shows it ----------------------------------

# One "0xID value name" line per item, and the ratio positions as "P=V ..."
# on a line of their own.
firmware_show() { sim show; }
firmware_values() {  # [show output]
  local show=${1-$(firmware_show)}
  awk '$2 ~ /^0x[0-9A-Fa-f]+$/ {
         name = ""; for (i = 8; i <= NF; i++) name = name (i > 8 ? " " : "") $i
         sub(/ \[unusable\]$/, "", name); print $2, $6, name }' <<<"$show"
}
ratio_positions() {  # show output
  sed -nE 's/.*; positions ([0-9= ]+);.*/\1/p' <<<"$1" | sed -E 's/[0-9]+=//g'
}
# Records of a profile whose value differs from the firmware's, as
# "0xID profile=P firmware=F"; nothing when all agree.
differs_from_firmware() {  # profile file, [show output]
  local records show=${2-$(firmware_show)}
  records=$(profile_records "$1")
  awk 'NR == FNR { fw[$1] = $2; next } fw[$1] != $2 { printf "%s profile=%s firmware=%s\n", $1, $2, fw[$1] }' \
    <(firmware_values "$show") <(echo "$records")
}
firmware_differs_from() { differs_from_firmware "$1"; }
# "Name(signed id)" of an item, as its trace lines start.
head_of() {  # full id
  local name
  name=$(firmware_values | awk -v id="$1" '$1 == id { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }')
  echo "$name($(($1)))"
}

# --- traces and marks ----------------------------------------------------------

# The trace lines of a run after a line count of them.
traces_after() {  # count, [run name]
  traces "${2:-railmind}" | tail -n "+$(($1 + 1))"
}
trace_count() { traces "${1:-railmind}" | wc -l; }
trace_seen() { traces "${2:-railmind}" | grep -qxF "$1"; }  # line, [run name]
# The events of a run after a count of them.
events_after() {  # count, [run name]
  events "${2:-railmind}" | tail -n "+$(($1 + 1))"
}
event_count() { events "${1:-railmind}" | wc -l; }
# Whether a run has reported an event with this id, in either platform's form.
event_seen() {  # id, [run name]
  events "${2:-railmind}" | grep -qE "^(<[0-9]>)?event $1[ :]|^[a-z-]+ $1(\||\$)"
}
