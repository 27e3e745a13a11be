#!/usr/bin/env bash
# Two logon sessions, two instances, one board: both get the same suspend and
# resume. Each firmware sequence (a ratio position selected, then the ratio
# item read or written; a power item read, written and read back) must stay
# whole, so that every value lands where it belongs. The simulator pauses
# after each item call to make the two processes overlap for certain.
source "$(dirname "$0")/lib.sh"
: "${SEQUENCES:=$BIN/tests/e2e/firmware-sequences}"
wrap_program SEQUENCES

export OVACPI_SIM_DELAY_MS=10

# "0=40 1=41 2=42 3=43 active=43"
ratio_state() {
  sim show | sed -nE 's/^ratio item .*positions (.*); active \(255\)=([0-9]+).*/\1 active=\2/p'
}
set_positions() {  # one value per position
  local p=0 value
  for value in "$@"; do sim set 19 "$value" "$p" >/dev/null; p=$((p + 1)); done
}
# The same command in both sessions at once; fails unless both succeed.
in_both_sessions() {
  local a b code=0
  RAILMIND_SESSION=a "$@" & a=$!
  RAILMIND_SESSION=b "$@" & b=$!
  wait "$a" || code=$?
  wait "$b" || code=$?
  return "$code"
}

# The harness in both sessions at once; fails unless both succeed. Each
# says when its manager is made, and both are let go together: however long
# each took to start (an emulator, a loaded machine), their rounds overlap.
sequences_in_both() {  # --locked|--unlocked, rounds
  local a b code=0 ready=$WORK/sequences-ready go=$WORK/sequences-go
  rm -rf "$ready" "$go"
  mkdir -p "$ready"
  RAILMIND_SESSION=a "$SEQUENCES" "$1" "$2" "$ready/a" "$go" & a=$!
  RAILMIND_SESSION=b "$SEQUENCES" "$1" "$2" "$ready/b" "$go" & b=$!
  while [ ! -e "$ready/a" ] || [ ! -e "$ready/b" ]; do
    kill -0 "$a" 2>/dev/null && kill -0 "$b" 2>/dev/null || break
    sleep 0.02
  done
  : >"$go"
  wait "$a" || code=$?
  wait "$b" || code=$?
  return "$code"
}

install_board "$SIMDIR/ovacpi-board.json"
# A value of its own at each position, so one written at the wrong position shows.
set_positions 40 41 42 43
expected_positions="0=40 1=41 2=42 3=43 active=43"

# --- The same ratio sequences in two processes, without and with the lock ---

interleaved=""
for attempt in 1 2 3; do
  sim clear-journal >/dev/null
  sequences_in_both --unlocked 3
  interleaved=$(broken_sequences)
  [ -z "$interleaved" ] || break
  echo "attempt $attempt: the two processes happened not to overlap"
done
check "without the lock the two processes' ratio sequences interleave" test -n "$interleaved"
echo "$interleaved" | head -3 | sed 's/^/  /'

set_positions 40 41 42 43
sim clear-journal >/dev/null
sequences_in_both --locked 3
check_eq "with the lock every sequence is whole" "" "$(broken_sequences)"
check_eq "and every ratio position holds its value" "$expected_positions" "$(ratio_state)"

# --- Two real instances in two logon sessions ---

set_positions 40 41 42 43
sim clear-journal >/dev/null
started=$SECONDS
for session in a b; do
  RAILMIND_SESSION=$session "$RAILMIND" >"$WORK/railmind-$session.out" 2>"$WORK/railmind-$session.err" &
  PIDS+=($!)
  eval "PID_$session=$!"
done
for session in a b; do
  for _ in $(seq 300); do
    RAILMIND_SESSION=$session "$CTL" --wait 2000 status >/dev/null 2>&1 && break
    sleep 0.05
  done
  check "the instance of session $session runs" env RAILMIND_SESSION=$session "$CTL" --wait 2000 status
done
check_eq "their start-up sequences are whole" "" "$(broken_sequences)"
# How long the two starts took here: the bound of a start that should end at
# once follows it (an emulator, a loaded machine), and only stops a hang.
start_took=$((SECONDS - started))

# One instance per session still.
lines=$(journal_lines)
set +e
RAILMIND_SESSION=a timeout $((10 + 2 * start_took)) "$RAILMIND" >/dev/null 2>&1
code=$?
set -e
check_eq "a second start in session a ends at once" 0 "$code"
check_eq "without touching the firmware" "$lines" "$(journal_lines)"

in_both_sessions "$CTL" --wait 120000 suspend
# A suspend waits for the peer's sequence at most its own bound in all (1 s),
# then takes its snapshot without the lock and says so: where one snapshot
# takes longer than that (a sanitizer build on a busy machine), the other
# goes on beside it, as it must. Only then may the snapshots be interleaved.
suspend_alone=$(grep -h 'at suspend, the snapshot is taken without it' "$WORK"/railmind-*.err || true)
if [ -z "$suspend_alone" ]; then
  check_eq "both snapshots are whole" "" "$(broken_sequences)"
else
  echo "note: a snapshot here outlasted the suspend's bound; the peer went on without the lock: $suspend_alone"
  check_eq "only one suspend went on without the lock" 1 "$(grep -c . <<<"$suspend_alone")"
fi
sim scramble >/dev/null  # the board lost its settings in sleep
check "the board lost its ratio positions" test "$(ratio_state)" != "$expected_positions"
sim clear-journal >/dev/null
in_both_sessions "$CTL" --wait 120000 resume 18

check_eq "both restores are whole" "" "$(broken_sequences)"
check_eq "every ratio position ends correct" "$expected_positions" "$(ratio_state)"
# Item 35 is the alternative that the mode value leaves alone (only read back).
check_eq "every power item holds its recorded value again" "" \
  "$(firmware_differs_from "$PROFILES/Default.oc" | grep -v '^0x0E080023 ' || true)"
check_eq "both instances wrote back" "2" "$(grep -c '^AcpiSetItem id=0x0E020020 .* mode=2 ' "$JOURNAL")"
check_eq "neither had to go on without the lock (but a suspend past its bound)" "" \
  "$(grep -h 'Firmware lock' "$WORK"/railmind-*.err | grep -vF 'at suspend, the snapshot is taken without it' || true)"

for session in a b; do RAILMIND_SESSION=$session "$CTL" close >/dev/null; done
for session in a b; do
  set +e
  eval "wait_exit \$PID_$session"
  code=$?
  set -e
  check_eq "session $session ends with exit code 0" 0 "$code"
done
finish
