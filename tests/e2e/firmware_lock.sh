#!/usr/bin/env bash
# The native railmind and a hung peer on the machine-wide firmware lock: the
# lock probe (standing for an instance of another account) holds the lock file
# and never lets go. The suspend waits the bound once and goes on; while the
# peer stays hung, later sequences only try the lock, and each event traces
# once. Once the lock is had again, the bound applies again.
# LOCK_BOUND_MS shortens the bound (RAILMIND_TEST_LIMITS); the Windows
# scenario waits the product's 5000 ms.
source "$(dirname "$0")/lib.sh"
PROBE=${PROBE:-$BIN/platform/machine-lock-probe}
wrap_program PROBE  # a 32-bit build starts it through its wrapper too
LOCK='Global\Railmind-Firmware-Sequence'
BOUND=${LOCK_BOUND_MS:-5000}
if [ "$BOUND" != 5000 ]; then export RAILMIND_TEST_LIMITS=firmware-lock=$BOUND; fi
HELD="Firmware lock: still held elsewhere after $BOUND ms, going on without it"
STILL='Firmware lock: still held elsewhere, going on without it'

start_holder() {  # output name
  "$PROBE" "$LOCK" hold 600000 >"$WORK/$1.out" 2>&1 &
  HOLDER=$!
  PIDS+=("$HOLDER")
  for _ in $(seq 200); do grep -q '^acquired' "$WORK/$1.out" && return 0; sleep 0.05; done
  fail "the probe did not take the lock"
}
stop_holder() { kill -KILL "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true; }
lock_traces() { grep '^Firmware lock' "$WORK/railmind.err" || true; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
timed() {  # command...: runs it, sets ELAPSED_MS
  local t0
  t0=$(now_ms)
  "$@"
  ELAPSED_MS=$(($(now_ms) - t0))
}
event() { timed "$CTL" --wait 30000 "$@" >/dev/null || fail "$* was not handled"; }

install_board "$SIMDIR/ovacpi-board.json"
start_railmind
check_eq "no lock trace at a start nobody else contends" "" "$(lock_traces)"

start_holder hung
event suspend
check_eq "one trace for the suspend" "$HELD" "$(lock_traces)"
check "one bound for the suspend, not one per sequence ($ELAPSED_MS ms)" test "$ELAPSED_MS" -ge "$BOUND" -a "$ELAPSED_MS" -lt $((2 * BOUND))
sim scramble >/dev/null
event resume 18
check_eq "one trace for the resume" "$HELD"$'\n'"$STILL" "$(lock_traces)"
check "no wait at the resume ($ELAPSED_MS ms)" test "$ELAPSED_MS" -lt "$BOUND"
check "the restore ran" test -n "$(write_backs)"
event suspend
check_eq "one trace per event while the peer stays hung" "$HELD"$'\n'"$STILL"$'\n'"$STILL" "$(lock_traces)"

# The peer ends: the next try gets the lock, and a peer that hangs again
# costs the bound once more.
stop_holder
event resume 18
check_eq "no trace once the lock is had" 3 "$(lock_traces | wc -l)"
start_holder hung-again
event suspend
check_eq "the bound applies again" "$HELD" "$(lock_traces | tail -n +4)"
check "it waited the bound ($ELAPSED_MS ms)" test "$ELAPSED_MS" -ge "$BOUND"
stop_holder

kill -TERM "$RAILMIND_PID"
code=0
wait_exit "$RAILMIND_PID" || code=$?
check_eq "exit code after SIGTERM" 0 "$code"
finish
