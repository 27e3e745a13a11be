#!/usr/bin/env bash
# The native railmind and a hung peer on the machine-wide firmware lock: the
# lock probe (standing for an instance of another account) holds the lock file
# and never lets go. A suspend waits at most its own short bound, whatever the
# peer does, and says that its snapshot went without the lock; after a wait
# ran out, later sequences wait only the short bound, which a healthy peer's
# sequence fits in, and each event traces once. Once the lock is had again,
# the whole bound applies again. Two healthy instances with a hung holder
# between them keep their sequences whole.
# LOCK_BOUND_MS shortens the whole bound (RAILMIND_TEST_LIMITS) to above two
# short waits; the Windows scenario waits the product's 5000 ms.
source "$(dirname "$0")/lib.sh"
PROBE=${PROBE:-$BIN/platform/machine-lock-probe}
wrap_program PROBE  # a 32-bit build starts it through its wrapper too
LOCK='Global\Railmind-Firmware-Sequence'
# The bounds of firmware/FirmwareLock.h.
WHOLE_MS=${LOCK_BOUND_MS:-5000}
if [ "$WHOLE_MS" != 5000 ]; then export RAILMIND_TEST_LIMITS=firmware-lock=$WHOLE_MS; fi
SUSPEND_MS=1000
SHORT_MS=1000
HELD="Firmware lock: still held elsewhere after $WHOLE_MS ms, going on without it"
AT_SUSPEND="Firmware lock: still held elsewhere after $SUSPEND_MS ms at suspend, the snapshot is taken without it"
SHORT_AT_SUSPEND="Firmware lock: still held elsewhere after $SHORT_MS ms at suspend, the snapshot is taken without it"
STILL='Firmware lock: still held elsewhere, going on without it'

start_holder() {  # output name [ms]
  "$PROBE" "$LOCK" hold "${2:-600000}" >"$WORK/$1.out" 2>&1 &
  HOLDER=$!
  PIDS+=("$HOLDER")
  for _ in $(seq 200); do grep -q '^acquired' "$WORK/$1.out" && return 0; sleep 0.05; done
  fail "the probe did not take the lock"
}
stop_holder() { kill -KILL "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true; }
lock_traces() { grep -h '^Firmware lock' "$WORK/${1:-railmind}.err" || true; }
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

# A hung peer at a suspend: the suspend's own bound, once for all its sequences.
start_holder hung
event suspend
check_eq "one trace for the suspend, saying the snapshot went without the lock" "$AT_SUSPEND" "$(lock_traces)"
check "the suspend waited its bound and no more ($ELAPSED_MS ms)" \
  test "$ELAPSED_MS" -ge "$SUSPEND_MS" -a "$ELAPSED_MS" -lt $((SUSPEND_MS + 1000))
check "the snapshot ran" test "$(grep -c '^AcpiGetItem ' "$JOURNAL")" -gt 0
sim scramble >/dev/null
event resume 18
check_eq "one trace for the resume" "$AT_SUSPEND"$'\n'"$STILL" "$(lock_traces)"
check "only the short waits at the resume ($ELAPSED_MS ms)" test "$ELAPSED_MS" -lt "$WHOLE_MS"
check "the restore ran" test -n "$(write_backs)"
event suspend
check_eq "one trace per event while the peer stays hung" \
  "$AT_SUSPEND"$'\n'"$STILL"$'\n'"$SHORT_AT_SUSPEND" "$(lock_traces)"
check "a suspend in the short state still ends within its bound ($ELAPSED_MS ms)" \
  test "$ELAPSED_MS" -lt $((SUSPEND_MS + 1000))
stop_holder

# A healthy peer in the middle of its sequence (it holds the lock for less
# than the short bound): waited for, not gone around.
start_holder healthy $((SHORT_MS / 2))
event resume 18
wait "$HOLDER" || true
check_eq "the healthy peer was waited for: no trace" 3 "$(lock_traces | wc -l)"

# The lock had again, the whole bound is back: a peer that hangs again costs
# it once more.
start_holder hung-again
event suspend
check_eq "the suspend's bound again" "$AT_SUSPEND" "$(lock_traces | tail -n +4)"
event resume 18
check_eq "then the short waits" "$STILL" "$(lock_traces | tail -n +5)"
stop_holder
event suspend
check_eq "the lock had again: no trace" 5 "$(lock_traces | wc -l)"
start_holder hung-at-resume
event resume 18
check_eq "a resume waits the whole bound" "$HELD" "$(lock_traces | tail -n +6)"
check "it waited the bound ($ELAPSED_MS ms)" test "$ELAPSED_MS" -ge "$WHOLE_MS"
stop_holder

kill -TERM "$RAILMIND_PID"
code=0
wait_exit "$RAILMIND_PID" || code=$?
check_eq "exit code after SIGTERM" 0 "$code"

# Two healthy instances in two logon sessions, and a hung holder between
# them: both suspends go on without the lock; once the holder is gone, the two
# are in the short state at the same resume, and each waits for the other's
# sequences instead of running into them.
for session in a b; do
  RAILMIND_SESSION=$session "$RAILMIND" >"$WORK/railmind-$session.out" 2>"$WORK/railmind-$session.err" &
  PIDS+=($!)
done
for session in a b; do
  for _ in $(seq 300); do
    RAILMIND_SESSION=$session "$CTL" --wait 2000 status >/dev/null 2>&1 && break
    sleep 0.05
  done
done
both() { RAILMIND_SESSION=a "$CTL" --wait 30000 "$@" >/dev/null & local a=$!
  RAILMIND_SESSION=b "$CTL" --wait 30000 "$@" >/dev/null || fail "session b: $* was not handled"
  wait "$a" || fail "session a: $* was not handled"; }
start_holder hung-between
timed both suspend
check "both suspends ended within the bound ($ELAPSED_MS ms)" test "$ELAPSED_MS" -lt $((SUSPEND_MS + 1500))
for session in a b; do
  check_eq "session $session: the snapshot went without the lock" "$AT_SUSPEND" "$(lock_traces "railmind-$session")"
done
stop_holder
sim scramble >/dev/null
sim clear-journal >/dev/null
both resume 18
check_eq "both restores are whole" "" "$(broken_sequences)"
check_eq "both instances wrote back" 2 "$(grep -c '^AcpiSetItem id=0x0E020020 .* mode=2 ' "$JOURNAL")"
for session in a b; do
  check_eq "session $session: neither skipped the other" "$AT_SUSPEND" "$(lock_traces "railmind-$session")"
  RAILMIND_SESSION=$session "$CTL" close >/dev/null || true
done
finish
