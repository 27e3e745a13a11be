#!/usr/bin/env bash
# Railmind.exe and the machine-wide firmware lock, under Wine: another
# process (the lock probe, standing for an instance in another logon session)
# holds "Global\Railmind-Firmware-Sequence". A resume then waits for it; a
# suspend waits at most its own short bound and says that its snapshot went
# without the lock; after a wait ran out, later sequences wait only the short
# bound, which a healthy peer's sequence fits in; and the lock is taken over
# from a holder that is killed.
source "$(dirname "$0")/winlib.sh"
LOCKPROBE_EXE=${LOCKPROBE_EXE:-$BIN/platform/machine-lock-probe.exe}
LOCK='Global\Railmind-Firmware-Sequence'

start_holder() {  # mode, ms, log name
  "$WINE_EXEC" "$LOCKPROBE_EXE" "$LOCK" "$1" "$2" >"$WORK/$3.out" 2>>"$WORK/wine.err" &
  HOLDER=$!
  PIDS+=("$HOLDER")
  wait_until 30 grep -q '^acquired' "$WORK/$3.out" || fail "the probe did not take the lock"
}
item_calls() { tr -d '\r' <"$JOURNAL" 2>/dev/null | grep -cE '^Acpi(Get|Set)Item ' || true; }
lock_traces() { debug_lines railmind | grep '^Firmware lock' || true; }

install_board "$SIMDIR/ovacpi-board.json"
remove_profiles
start_railmind
check_eq "no lock trace at a start nobody else contends" "" "$(lock_traces)"

# 1. Another holder: the resume waits, then restores once it is let go.
win "$CTL_EXE" --wait 30000 suspend >/dev/null || fail "the suspend was not handled"
start_holder hold 3000 holder1
clear_journal
win "$CTL_EXE" --wait 30000 resume 18 >/dev/null &
ctl=$!
sleep 1
check_eq "no firmware call while another process holds the lock" 0 "$(item_calls)"
wait "$ctl" || fail "the resume was not handled"
wait "$HOLDER" || true
check "the restore ran once the holder let go" test -n "$(write_backs)"
check_eq "the holder had let go" "acquired releasing" "$(tr -d '\r' <"$WORK/holder1.out" | paste -sd' ')"
check_eq "no lock trace" "" "$(lock_traces)"

# 2. A holder that keeps it (a hung peer): the suspend waits its own bound,
# once for all its sequences, and goes on; a resume while the peer stays hung
# waits only the short bound per sequence. Each event traces once.
# The bounds of firmware/FirmwareLock.h.
WHOLE_MS=5000
SUSPEND_MS=1000
AT_SUSPEND="Firmware lock: still held elsewhere after $SUSPEND_MS ms at suspend, the snapshot is taken without it"
STILL=$'Firmware lock: still held elsewhere, going on without it'
TAKEN=$'Firmware lock: taken over from a holder that ended without releasing it'
now_ms() { echo $(($(date +%s%N) / 1000000)); }
start_holder hold 600000 holder2
clear_journal
t0=$(now_ms)
win "$CTL_EXE" --wait 30000 suspend >/dev/null || fail "the suspend was not handled"
suspend_ms=$(($(now_ms) - t0))
check "the snapshot ran anyway" test "$(item_calls)" -gt 0
check_eq "one trace for the suspend, saying the snapshot went without the lock" "$AT_SUSPEND" "$(lock_traces)"
# The figure includes starting railmind-ctl.exe under Wine.
check "the suspend ended within its bound ($suspend_ms ms)" \
  test "$suspend_ms" -ge "$SUSPEND_MS" -a "$suspend_ms" -lt $((SUSPEND_MS + 2000))
t0=$(now_ms)
win "$CTL_EXE" --wait 30000 resume 18 >/dev/null || fail "the resume was not handled"
resume_ms=$(($(now_ms) - t0))
check "the restore ran" test -n "$(write_backs)"
check_eq "one trace for the resume" "$AT_SUSPEND"$'\n'"$STILL" "$(lock_traces)"
check "only the short waits at the resume ($resume_ms ms)" test "$resume_ms" -lt "$WHOLE_MS"
kill -KILL "$HOLDER" 2>/dev/null || true
wait "$HOLDER" 2>/dev/null || true
# With the holder gone, the next sequence's try gets the lock, and from then on
# the bound applies again (below). Wine hands a mutex whose holder was killed
# while nobody waited on to the next try as released, not as abandoned; either
# way there is no "still held" trace.
win "$CTL_EXE" --wait 30000 suspend >/dev/null || fail "the suspend was not handled"
check_eq "the next sequence had the lock" "" "$(lock_traces | tail -n +3 | grep 'still held' || true)"
before=$(lock_traces | wc -l)

# 3. A holder killed while Railmind waits: the bound applies again, and the
# lock is had as soon as the holder is gone.
start_holder hold 600000 holder3
clear_journal
win "$CTL_EXE" --wait 30000 resume 18 >/dev/null &
ctl=$!
sleep 1
check_eq "the resume waits again" 0 "$(item_calls)"
kill -KILL "$HOLDER"
wait "$HOLDER" 2>/dev/null || true
wait "$ctl" || fail "the resume was not handled"
# Windows reports the killed holder's mutex as abandoned ("taken over"); Wine 8
# does so only now and then and otherwise hands it on as released.
after=$(lock_traces | tail -n +$((before + 1)))
check "had once the killed holder was gone: ${after:-no trace}" test -z "$after" -o "$after" == "$TAKEN"
check "the restore ran" test -n "$(write_backs)"
before=$(lock_traces | wc -l)

# 4. A healthy peer in the middle of its sequence while Railmind is in the
# short state (a hung holder made a suspend go on without the lock): the
# resume waits for it instead of going around it.
start_holder hold 600000 holder4
win "$CTL_EXE" --wait 30000 suspend >/dev/null || fail "the suspend was not handled"
kill -KILL "$HOLDER" 2>/dev/null || true
wait "$HOLDER" 2>/dev/null || true
start_holder hold 500 healthy
win "$CTL_EXE" --wait 30000 resume 18 >/dev/null || fail "the resume was not handled"
wait "$HOLDER" || true
check_eq "the healthy peer was waited for" "" \
  "$(lock_traces | tail -n +$((before + 1)) | grep -v "^$AT_SUSPEND\$" | grep -v "^$TAKEN\$" || true)"

win "$CTL_EXE" close >/dev/null || true
code=0
wait_exit "$RAILMIND_PID" 20 || code=$?
check_eq "exit code after the close request" 0 "$code"
finish
