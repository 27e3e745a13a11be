#!/usr/bin/env bash
# Railmind and the machine-wide firmware lock: another process (the lock
# probe, standing for an instance of another account) holds the lock. A
# resume waits for a holder that lets go; a suspend waits at most its own
# short bound, whatever the peer does, and says that its snapshot went without
# the lock; after a wait ran out, later sequences wait only the short bound,
# which a healthy peer's sequence fits in, and each event traces once. Once
# the lock is had again, the whole bound applies again. Natively two healthy
# instances with a hung holder between them keep their sequences whole; under
# Wine the lock is taken over from a holder that is killed.
# LOCK_BOUND_MS shortens the whole bound (RAILMIND_TEST_LIMITS) to above two
# short waits, or to more where the scenario finds its own calls slow; the
# Windows scenario waits the product's 5000 ms. Times are checked against
# what the scenario's own uncontended events took, not fixed figures.
source "$(dirname "$0")/lib.sh"

# The bounds of firmware/FirmwareLock.h.
WHOLE_MS=${LOCK_BOUND_MS:-5000}
SUSPEND_MS=1000
SHORT_MS=1000
STILL='Firmware lock: still held elsewhere, going on without it'
TAKEN='Firmware lock: taken over from a holder that ended without releasing it'
set_traces() {  # the texts that name a bound
  HELD="Firmware lock: still held elsewhere after $WHOLE_MS ms, going on without it"
  AT_SUSPEND="Firmware lock: still held elsewhere after $SUSPEND_MS ms at suspend, the snapshot is taken without it"
  SHORT_AT_SUSPEND="Firmware lock: still held elsewhere after $SHORT_MS ms at suspend, the snapshot is taken without it"
}
set_traces

stop_holder() { kill -KILL "$HOLDER" 2>/dev/null || true; wait "$HOLDER" 2>/dev/null || true; }
lock_traces() { traces "${1:-railmind}" | grep '^Firmware lock' || true; }
item_calls() { journal | grep -cE '^Acpi(Get|Set)Item ' || true; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
timed() {  # command...: runs it, sets ELAPSED_MS
  local t0
  t0=$(now_ms)
  "$@"
  ELAPSED_MS=$(($(now_ms) - t0))
}
# Events are waited for as long as a loaded machine needs; only the times
# below are checked.
event() { timed ctl --wait 120000 "$@" >/dev/null || fail "$* was not handled"; }

# What this scenario's own calls cost here and now: the longest that an event
# nobody contended took (railmind-ctl's start, the message, the sequences;
# slower under a sanitizer, an emulator or beside other work). A wait's upper
# bound is its bound plus twice that (the call's own cost, and as much again
# for its spread), never less than LOCK_SLACK_MS; its lower bound is the
# bound itself, which no load shortens.
# The least such an event took is what a wait has on top at the least.
COST_MS=0
LEAST_COST_MS=
uncontended() {  # event...
  event "$@"
  [ "$ELAPSED_MS" -le "$COST_MS" ] || COST_MS=$ELAPSED_MS
  [ -n "$LEAST_COST_MS" ] && [ "$ELAPSED_MS" -ge "$LEAST_COST_MS" ] || LEAST_COST_MS=$ELAPSED_MS
}
slack_ms() {
  local slack=$((2 * COST_MS))
  [ "$slack" -ge "$LOCK_SLACK_MS" ] || slack=$LOCK_SLACK_MS
  echo "$slack"
}

remove_profiles
install_board "$SIMDIR/ovacpi-board.json"
if [ -n "${LOCK_BOUND_MS:-}" ]; then export RAILMIND_TEST_LIMITS=firmware-lock=$WHOLE_MS; fi
start_railmind || exit 1
check_eq "no lock trace at a start nobody else contends" "" "$(lock_traces)"
# The cost of the scenario's own calls, from events nobody contends.
for _ in 1 2; do
  uncontended suspend
  uncontended resume 18
done
# Where the whole bound is the test's own (natively), it is chosen so that
# two short waits and the cost of a call stay below one whole wait: a slow
# machine makes the bound longer (up to the product's, which a test may only
# shorten), not the checks looser. The instance starts again with it.
longer=$((2 * SHORT_MS + $(slack_ms)))
[ "$longer" -le 5000 ] || longer=5000
if [ -n "${LOCK_BOUND_MS:-}" ] && [ "$longer" -gt "$WHOLE_MS" ]; then
  WHOLE_MS=$longer
  set_traces
  export RAILMIND_TEST_LIMITS=firmware-lock=$WHOLE_MS
  close_railmind "restart with a whole bound of $WHOLE_MS ms"
  start_railmind || exit 1
fi
echo "an uncontended event took $LEAST_COST_MS to $COST_MS ms; the whole bound is $WHOLE_MS ms, waits may overrun by $(slack_ms) ms"

# 1. Another holder that lets go within the whole bound: the resume waits,
# then restores once it is let go.
uncontended suspend
start_holder holder1 $((WHOLE_MS * 3 / 5))
clear_journal
ctl --wait 120000 resume 18 >/dev/null &
resume=$!
sleep 1
check_eq "no firmware call while another process holds the lock" 0 "$(item_calls)"
wait "$resume" || fail "the resume was not handled"
wait "$HOLDER" || true
check "the restore ran once the holder let go" test -n "$(write_backs)"
check_eq "the holder had let go" "acquired releasing" "$(tr -d '\r' <"$WORK/holder1.out" | paste -sd' ')"
check_eq "no lock trace" "" "$(lock_traces)"

# 2. A hung peer at a suspend: the suspend's own bound, once for all its
# sequences, and it goes on; a resume while the peer stays hung waits only the
# short bound per sequence. Each event traces once.
start_holder hung 600000
clear_journal
event suspend
check_eq "one trace for the suspend, saying the snapshot went without the lock" "$AT_SUSPEND" "$(lock_traces)"
check "the suspend waited its bound and no more ($ELAPSED_MS ms, an uncontended event $COST_MS ms)" \
  test "$ELAPSED_MS" -ge "$SUSPEND_MS" -a "$ELAPSED_MS" -lt $((SUSPEND_MS + $(slack_ms)))
check "the snapshot ran" test "$(item_calls)" -gt 0
sim scramble >/dev/null
event resume 18
check_eq "one trace for the resume" "$AT_SUSPEND"$'\n'"$STILL" "$(lock_traces)"
# Two short waits (one per sequence) and the restore: below what a single
# whole-bound wait with a short one after it would take, with the least that
# an event cost here on top.
check "only the short waits at the resume ($ELAPSED_MS ms, an uncontended event $LEAST_COST_MS-$COST_MS ms)" \
  test "$ELAPSED_MS" -lt $((WHOLE_MS + SHORT_MS + LEAST_COST_MS))
check "the restore ran" test -n "$(write_backs)"

if on native; then
  event suspend
  check_eq "one trace per event while the peer stays hung" \
    "$AT_SUSPEND"$'\n'"$STILL"$'\n'"$SHORT_AT_SUSPEND" "$(lock_traces)"
  check "a suspend in the short state still ends within its bound ($ELAPSED_MS ms, an uncontended event $COST_MS ms)" \
    test "$ELAPSED_MS" -lt $((SUSPEND_MS + $(slack_ms)))
  stop_holder

  # A healthy peer in the middle of its sequence (it holds the lock for less
  # than the short bound): waited for, not gone around.
  start_holder healthy $((SHORT_MS / 2))
  event resume 18
  wait "$HOLDER" || true
  check_eq "the healthy peer was waited for: no trace" 3 "$(lock_traces | wc -l)"

  # The lock had again, the whole bound is back: a peer that hangs again
  # costs it once more.
  start_holder hung-again 600000
  event suspend
  check_eq "the suspend's bound again" "$AT_SUSPEND" "$(lock_traces | tail -n +4)"
  event resume 18
  check_eq "then the short waits" "$STILL" "$(lock_traces | tail -n +5)"
  stop_holder
  event suspend
  check_eq "the lock had again: no trace" 5 "$(lock_traces | wc -l)"
  start_holder hung-at-resume 600000
  event resume 18
  check_eq "a resume waits the whole bound" "$HELD" "$(lock_traces | tail -n +6)"
  check "it waited the bound ($ELAPSED_MS ms)" test "$ELAPSED_MS" -ge "$WHOLE_MS"
  stop_holder

  terminate_railmind
  code=0
  wait_exit "$RAILMIND_PID" || code=$?
  check_eq "exit code after SIGTERM" 0 "$code"

  # Two healthy instances in two logon sessions, and a hung holder between
  # them: both suspends go on without the lock; once the holder is gone, the
  # two are in the short state at the same resume, and each waits for the
  # other's sequences instead of running into them.
  for session in a b; do
    RAILMIND_SESSION=$session launch_railmind "railmind-$session"
  done
  for session in a b; do
    for _ in $(seq 300); do
      RAILMIND_SESSION=$session ctl --wait 2000 status >/dev/null 2>&1 && break
      sleep 0.05
    done
  done
  both() {
    RAILMIND_SESSION=a ctl --wait 120000 "$@" >/dev/null & local a=$!
    RAILMIND_SESSION=b ctl --wait 120000 "$@" >/dev/null || fail "session b: $* was not handled"
    wait "$a" || fail "session a: $* was not handled"
  }
  # What the two sessions' calls cost at once: both railmind-ctl started
  # together (a status, which no lock holds up), on top of an event's cost
  # seen before.
  both_status=0
  for _ in 1 2; do
    timed both status
    [ "$ELAPSED_MS" -le "$both_status" ] || both_status=$ELAPSED_MS
  done
  BOTH_COST_MS=$((COST_MS + both_status))
  both_slack=$((2 * BOTH_COST_MS))
  [ "$both_slack" -ge 1500 ] || both_slack=1500
  start_holder hung-between 600000
  timed both suspend
  check "both suspends ended within the bound ($ELAPSED_MS ms, two calls at once $BOTH_COST_MS ms)" \
    test "$ELAPSED_MS" -lt $((SUSPEND_MS + both_slack))
  for session in a b; do
    check_eq "session $session: the snapshot went without the lock" "$AT_SUSPEND" "$(lock_traces "railmind-$session")"
  done
  stop_holder
  sim scramble >/dev/null
  clear_journal
  both resume 18
  check_eq "both restores are whole" "" "$(broken_sequences)"
  check_eq "both instances wrote back" 2 "$(journal | grep -c '^AcpiSetItem id=0x0E020020 .* mode=2 ' || true)"
  for session in a b; do
    check_eq "session $session: neither skipped the other" "$AT_SUSPEND" "$(lock_traces "railmind-$session")"
    RAILMIND_SESSION=$session ctl close >/dev/null || true
  done
else
  stop_holder
  # With the holder gone, the next sequence's try gets the lock, and from then
  # on the bound applies again (below). Wine hands a mutex whose holder was
  # killed while nobody waited on to the next try as released, not as
  # abandoned; either way there is no "still held" trace.
  event suspend
  check_eq "the next sequence had the lock" "" "$(lock_traces | tail -n +3 | grep 'still held' || true)"
  before=$(lock_traces | wc -l)

  # 3. A holder killed while Railmind waits: the bound applies again, and the
  # lock is had as soon as the holder is gone.
  start_holder holder3 600000
  clear_journal
  ctl --wait 120000 resume 18 >/dev/null &
  resume=$!
  sleep 1
  check_eq "the resume waits again" 0 "$(item_calls)"
  stop_holder
  wait "$resume" || fail "the resume was not handled"
  # Windows reports the killed holder's mutex as abandoned ("taken over");
  # Wine 8 does so only now and then and otherwise hands it on as released.
  after=$(lock_traces | tail -n +$((before + 1)))
  check "had once the killed holder was gone: ${after:-no trace}" test -z "$after" -o "$after" == "$TAKEN"
  check "the restore ran" test -n "$(write_backs)"
  before=$(lock_traces | wc -l)

  # 4. A healthy peer in the middle of its sequence while Railmind is in the
  # short state (a hung holder made a suspend go on without the lock): the
  # resume waits for it instead of going around it.
  start_holder holder4 600000
  event suspend
  stop_holder
  start_holder healthy $((SHORT_MS / 2))
  event resume 18
  wait "$HOLDER" || true
  check_eq "the healthy peer was waited for" "" \
    "$(lock_traces | tail -n +$((before + 1)) | grep -v "^$AT_SUSPEND\$" | grep -v "^$TAKEN\$" || true)"
  close_railmind
fi
finish
